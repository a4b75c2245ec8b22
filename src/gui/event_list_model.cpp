/*
 * Maps the rows of a table view to the records of a song it does not own. Setting a song or a
 * filter rebuilds the mapping inside a model reset, so that the view never sees rows of the old
 * state. With the default filter the mapping is the identity and no index list is kept; otherwise
 * the filtered record indexes are. Cell texts, colours and tooltips are made on request, by way of
 * RecordAt.
 */
#include "gui/event_list_model.h"

#include <QBrush>
#include <QString>
#include <algorithm>

#include "gui/roll_painter.h"
#include "song/facts.h"
#include "views/event_text.h"

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

EventListModel::EventListModel(QObject* parent) : QAbstractTableModel(parent) {}

void EventListModel::SetSong(const song::Song* song, std::int32_t beatsPerBar) {
  beginResetModel();
  song_ = song;
  // Zero or a negative count becomes 1, so the bar arithmetic has at least one beat to a bar.
  beatsPerBar_ = std::max(beatsPerBar, 1);
  Rebuild();
  endResetModel();
}

void EventListModel::SetFilter(const song::EventFilter& filter) {
  // A reset makes a view lose its selection, so an unchanged filter does not cause one.
  if (filter == filter_) return;
  beginResetModel();
  filter_ = filter;
  Rebuild();
  endResetModel();
}

void EventListModel::Rebuild() {
  rows_ = {};
  // True only with a song set; rowCount relies on this when it reads song_ without a test.
  everyRecord_ = song_ != nullptr && filter_ == song::EventFilter{};
  if (song_ != nullptr && !everyRecord_) rows_ = song::FilterEvents(*song_, filter_);
}

std::int32_t EventListModel::RecordAt(int row) const {
  if (row < 0 || row >= rowCount()) return -1;
  return everyRecord_ ? row : rows_[static_cast<std::size_t>(row)];
}

int EventListModel::RowOf(std::int32_t record) const {
  if (everyRecord_) return record >= 0 && record < rowCount() ? record : -1;
  // The binary search needs rows_ ascending. With rows_ {2, 5, 9}, record 5 gives row 1; record 6
  // stops at 9, which is not equal, and gives -1.
  const auto it = std::lower_bound(rows_.begin(), rows_.end(), record);
  return it != rows_.end() && *it == record ? static_cast<int>(it - rows_.begin()) : -1;
}

int EventListModel::rowCount(const QModelIndex& parent) const {
  // A table's cells have no children, so a valid parent has no rows.
  if (parent.isValid()) return 0;
  return static_cast<int>(everyRecord_ ? song_->events.size() : rows_.size());
}

int EventListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant EventListModel::data(const QModelIndex& index, int role) const {
  // An invalid index has row -1, which RecordAt turns into -1, so the song is not read for it.
  const std::int32_t record = RecordAt(index.row());
  if (song_ == nullptr || record < 0 || !index.isValid()) return {};
  const song::Event& e = song_->events[static_cast<std::size_t>(record)];
  const bool channel = song::IsChannelMessage(e.kind);
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      case Position:
        return Text(song::FormatBarBeatTick(song::ToBarBeat(e.tick, song_->division, beatsPerBar_), song_->division));
      case Time: return Text(song::FormatSeconds(song::SecondsOf(*song_, e)));
      case Tick: return QString::number(e.tick);
      case Channel: return channel ? Text(song::ChannelLabel(e.channel)) : QString();
      case Kind:
        return QString::fromUtf8(song::EventKindText(e.kind).data(),
                                 static_cast<qsizetype>(song::EventKindText(e.kind).size()));
      case Values: return Text(song::EventValuesText(*song_, e));
      default: return {};
    }
  }
  if (role == Qt::TextAlignmentRole && (index.column() == Time || index.column() == Tick))
    return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
  // The channel in its roll colour, so that list and roll read alike.
  if (role == Qt::DecorationRole && index.column() == Channel && channel) return ChannelColor(e.channel);
  if (role == Qt::ToolTipRole && index.column() == Values) {
    // Two upper-case hex digits with a leading zero: 10 gives "0A".
    const auto hex = [](int byte) { return QString("%1").arg(byte, 2, 16, QChar('0')).toUpper(); };
    return QString("Record %1: bytes %2 %3 %4, type %5")
        .arg(record)
        .arg(hex(e.status), hex(e.data1), hex(e.data2))
        .arg(e.recordType);
  }
  return {};
}

QVariant EventListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  // The row header shows the record's index in the song, not the row: hidden events leave gaps in
  // the numbers.
  if (orientation == Qt::Vertical) return QString::number(RecordAt(section));
  switch (section) {
    case Position: return QString("Bar:Beat:Tick");
    case Time: return QString("Time");
    case Tick: return QString("Tick");
    case Channel: return QString("Channel");
    case Kind: return QString("Event");
    case Values: return QString("Values");
    default: return {};
  }
}
