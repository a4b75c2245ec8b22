// The main window on resize: minimum size, the list and status line growing, the
// buttons keeping their centres' fractions, long titles from 8400 twips on.
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "gui/main_form.h"
#include "gui/twips.h"
#include "gui_test_support.h"
#include "support/test_support.h"

// Resizes the fixture's window and compares the controls' rectangles with positions given in twips
// (1440 to the inch) or with measurements taken before the resize. Size changes go through
// ResizeTo, which lets the events arrive before a geometry is read. Proportions are taken on the
// central widget, because the window's own height also covers what lies outside it.
class LayoutTest : public WindowTest {
  Q_OBJECT

  QWidget* Client() { return form->centralWidget(); }
  // Distances across use dpiX and distances down use dpiY (PxY), as the two may differ. At 96 dpi
  // 15 twips make a pixel, so 2400 twips are 160 pixels.
  int Px(int twips) { return TwipsToPixels(twips, form->Scale().dpiX); }
  int PxY(int twips) { return TwipsToPixels(twips, form->Scale().dpiY); }
  void ResizeTo(int width, int height) {
    form->resize(width, height);
    // The window system may answer a resize only after resize() has returned, so geometry read
    // without this wait could still be the old one.
    QTest::qWait(20);
    QCoreApplication::processEvents();
  }

 private Q_SLOTS:

  void capturedAtTheDesignedSize() {
    const LayoutRecord& layout = form->Layout();
    QCOMPARE(int(layout.minWidth), PixelsToTwips(form->width(), LogicalDpiX(form.get())));
    QCOMPARE(form->minimumSize(), form->size());
    const QRect list = List()->geometry();
    QCOMPARE(list, TwipsRect(form->Scale(), 120, 120, 2175, 2400));
    QCOMPARE(form->findChild<QPushButton*>("DumpRplButton1")->geometry(),
             TwipsRect(form->Scale(), 2760, 1560, 1215, 495));
  }

  void smallerThanDesignedSpringsBack_data() {
    QTest::addColumn<int>("dw");
    QTest::addColumn<int>("dh");
    QTest::newRow("narrower") << -100 << 0;
    QTest::newRow("lower") << 0 << -80;
    QTest::newRow("both") << -200 << -150;
  }
  void smallerThanDesignedSpringsBack() {
    QFETCH(int, dw);
    QFETCH(int, dh);
    const QSize designed = form->size();
    ResizeTo(designed.width() + dw, designed.height() + dh);
    QCOMPARE(form->size(), designed);
    QCOMPARE(List()->geometry(), TwipsRect(form->Scale(), 120, 120, 2175, 2400));
  }

  void twiceTheWidthDoublesTheList() {
    const QSize designed = form->size();
    const int listWidth = List()->width();
    const QSize client = Client()->size();
    auto centre = [this](const char* name) {
      const QRect r = form->findChild<QWidget*>(name)->geometry();
      return QPointF((r.left() + r.width() / 2.0) / Client()->width(),
                     (r.top() + r.height() / 2.0) / Client()->height());
    };
    const QPointF before = centre("DumpRplButton2");
    const QPointF formatBefore = centre("FormatOption1");
    const QSize buttonSize = form->findChild<QWidget*>("DumpRplButton2")->size();
    // Adding the client's height once more, rather than doubling the window's, doubles the client
    // area exactly: whatever lies above it does not grow.
    ResizeTo(2 * designed.width(), designed.height() + client.height());
    QCOMPARE(Client()->width(), 2 * client.width());
    QVERIFY(qAbs(List()->width() - 2 * listWidth) <= 1);
    // The list takes up the whole gain in height: the strip below its designed bottom edge keeps
    // its pixels, while its width scales with the window.
    QCOMPARE(List()->height(), Client()->height() - (client.height() - PxY(2400)));
    auto* status = form->findChild<QLabel*>("StatusLabel");
    QCOMPARE(status->width(), Client()->width() - (client.width() - Px(4215)));
    // QRect::bottom() is top + height - 1, hence the extra 1. The gap under the status line stays
    // what it was at the designed top of 2640 and height of 255 twips.
    QCOMPARE(Client()->height() - status->geometry().bottom() - 1, client.height() - PxY(2640) - PxY(255));
    const QPointF after = centre("DumpRplButton2");
    QVERIFY(qAbs(after.x() - before.x()) < 0.01 && qAbs(after.y() - before.y()) < 0.01);
    const QPointF formatAfter = centre("FormatOption1");
    QVERIFY(qAbs(formatAfter.x() - formatBefore.x()) < 0.01);
    QCOMPARE(form->findChild<QWidget*>("DumpRplButton2")->size(), buttonSize);
  }

  // Minimised, a new size moves nothing; restored, the controls follow the size.
  void minimisedLeavesTheControlsWhereTheyAre() {
    const QRect list = List()->geometry();
    const QSize designed = form->size();
    form->showMinimized();
    QVERIFY(form->isMinimized());
    ResizeTo(2 * designed.width(), 2 * designed.height());
    QCOMPARE(List()->geometry(), list);
    form->showNormal();
    QTRY_VERIFY(!form->isMinimized());
    QCoreApplication::processEvents();
    QVERIFY(List()->width() > list.width());
  }

  void longTitlesFrom8400Twips() {
    form->OpenLibraryPath(library);
    // Song 3 gets its own data again: the music stays the same, but the song counts as modified,
    // so the "*" can be followed through both title lengths.
    SetSongData(form->State().bank, 3, form->State().bank.slots[3].data, form->State().bank.slots[3].size);
    form->RefreshSongList();
    List()->setCurrentRow(3);
    const double dpi = LogicalDpiX(form.get());
    // Rounding can give a pixel width that converts back to just under the limit, so the width is
    // raised until it reaches it. At 96 dpi 8400 twips are exactly 560 pixels, and 559 is the last
    // width with short titles.
    int wide = TwipsToPixels(kLongTitleWidthTwips, dpi);
    while (PixelsToTwips(wide, dpi) < kLongTitleWidthTwips) ++wide;
    ResizeTo(wide - 1, form->height());
    QVERIFY(!form->State().useLongTitles);
    QCOMPARE(List()->item(0)->text().toStdString(), SongName(0, false));
    ResizeTo(wide, form->height());
    QVERIFY(form->State().useLongTitles);
    for (int id = 0; id < kSongCount; ++id)
      QCOMPARE(List()->item(id)->text().toStdString(), SongName(id, true) + (id == 3 ? "*" : ""));
    QCOMPARE(List()->currentRow(), 3);
    QVERIFY(List()->item(3)->isSelected());
    ResizeTo(form->minimumWidth(), form->height());
    QVERIFY(!form->State().useLongTitles);
    QCOMPARE(List()->item(3)->text().toStdString(), SongName(3, false) + "*");
    QVERIFY(List()->item(3)->isSelected());
  }
};

TARROW_GUI_TEST(LayoutTest);
#include "layout_test.moc"
