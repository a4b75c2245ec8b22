#pragma once
// The song window's event list: one row per event that passes the filter, in
// record order, with its position in bars, beats and ticks, its time, tick,
// channel, kind and values. The texts come from the song's event text routines;
// a row is worded only when the view asks for it, so a song of any length lists
// at once.
#include <QAbstractTableModel>
#include <cstdint>
#include <vector>

#include "song/event_filter.h"
#include "song/song.h"

class EventListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { Position, Time, Tick, Channel, Kind, Values, ColumnCount };

  explicit EventListModel(QObject* parent = nullptr);

  // The song must live until the next call (nullptr: no rows).
  void SetSong(const song::Song* song, std::int32_t beatsPerBar);
  void SetFilter(const song::EventFilter& filter);
  const song::EventFilter& Filter() const { return filter_; }

  // The record shown in `row`, -1 for none; the row showing `record`, -1 when the
  // filter hides it.
  std::int32_t RecordAt(int row) const;
  int RowOf(std::int32_t record) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  void Rebuild();

  const song::Song* song_ = nullptr;
  std::int32_t beatsPerBar_ = 4;
  song::EventFilter filter_;
  // Record indexes, ascending; none kept while the filter passes every event, and
  // row k is record k.
  std::vector<std::int32_t> rows_;
  bool everyRecord_ = false;
};
