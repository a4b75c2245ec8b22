// The song window's event list model under Qt's own model checker, through every
// change the window makes of it: a song, another song, filters that show some,
// all and no events, and no song; each change is announced, and what it lists
// matches the filter.
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <memory>

#include "demo/demo_songs.h"
#include "gui/event_list_model.h"
#include "gui_test_support.h"
#include "song/event_filter.h"
#include "song/song.h"

namespace {

song::Song DemoModel(int id) { return song::BuildSong(DemoSong(id)).song; }

}  // namespace

class EventListModelTest : public QObject {
  Q_OBJECT

  // The rows list the records the filter passes, in record order, each found
  // back from its record.
  static void ListsWhatPasses(const EventListModel& model, const song::Song* song) {
    const std::vector<std::int32_t> passing =
        song ? song::FilterEvents(*song, model.Filter()) : std::vector<std::int32_t>{};
    QCOMPARE(model.rowCount(), static_cast<int>(passing.size()));
    for (std::size_t row = 0; row < passing.size(); ++row) {
      QCOMPARE(model.RecordAt(static_cast<int>(row)), passing[row]);
      QCOMPARE(model.RowOf(passing[row]), static_cast<int>(row));
    }
    QCOMPARE(model.RecordAt(model.rowCount()), -1);
  }

 private Q_SLOTS:
  void staysAModelThroughEveryChange() {
    EventListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Every change below says so, so that a view never holds rows that are gone.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.columnCount(), int(EventListModel::ColumnCount));

    const song::Song fm = DemoModel(4), gm = DemoModel(60);
    QVERIFY(!fm.events.empty() && !gm.events.empty());
    model.SetSong(&fm, 4);
    ListsWhatPasses(model, &fm);
    QCOMPARE(model.headerData(0, Qt::Vertical, Qt::DisplayRole).toString(), QString::number(model.RecordAt(0)));

    // One channel's events, and the records of no channel (tempo, markers) with them.
    const std::uint16_t used = song::ChannelsUsed(fm);
    int channel = 0;
    while (((used >> channel) & 1) == 0) ++channel;
    model.SetFilter(song::EventFilter{static_cast<std::uint16_t>(1u << channel), song::kEveryKind});
    ListsWhatPasses(model, &fm);
    QVERIFY(model.rowCount() < static_cast<int>(fm.events.size()));
    // A record the filter hides has no row.
    for (std::int32_t record = 0; record < static_cast<std::int32_t>(fm.events.size()); ++record)
      if (!song::Passes(model.Filter(), fm.events[static_cast<std::size_t>(record)])) QCOMPARE(model.RowOf(record), -1);

    // No kind at all: no rows; then every event again.
    model.SetFilter(song::EventFilter{song::kEveryChannel, 0});
    QCOMPARE(model.rowCount(), 0);
    model.SetFilter(song::EventFilter{});
    ListsWhatPasses(model, &fm);

    // Another song, another bar length, no song.
    model.SetSong(&gm, 3);
    ListsWhatPasses(model, &gm);
    model.SetSong(nullptr, 4);
    ListsWhatPasses(model, nullptr);
    QCOMPARE(model.data(model.index(0, 0), Qt::DisplayRole), QVariant());
    QCOMPARE(resets.count(), 6);
  }
};

TARROW_GUI_TEST(EventListModelTest);
#include "event_list_model_test.moc"
