// "Standardize Controllers": the boxes as they open, the presets, OK and Cancel.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <set>

#include "gui/stdz_ctrl_form.h"
#include "gui_test_support.h"

// Checks a dialog that edits a table of 128 controller flags through checkboxes. Each test builds
// a form on a ConversionOptions, works the boxes, preset buttons or keyboard, closes the form,
// then reads the table back. The table must keep its old contents until OK is clicked, so the
// tests look at it as well as at the boxes. This declaration lets std::set<int> travel through
// QTest's data table as a column type, and it has to come before that use.
Q_DECLARE_METATYPE(std::set<int>)

namespace {

// Turns the flags into the set of indices that are on, so one comparison covers all 128 entries,
// including those that must be off.
std::set<int> TrueEntries(const std::array<bool, 128>& table) {
  std::set<int> entries;
  for (int c = 0; c < 128; ++c)
    if (table[static_cast<std::size_t>(c)]) entries.insert(c);
  return entries;
}

// The entries that are on in a fresh ConversionOptions; a dialog left without OK must leave
// exactly these.
const std::set<int> kStartUp{0, 1, 7, 10, 11, 32, 64, 65, 66, 67, 91, 93, 100};

}  // namespace

class StdzCtrlFormTest : public QObject {
  Q_OBJECT

  static QCheckBox* Box(QWidget* form, int i) { return form->findChild<QCheckBox*>(QString("CtrlCheck%1").arg(i)); }
  // findChild gives null for an unknown object name, and callers dereference the result at once,
  // so a renamed button crashes the test.
  static QPushButton* Button(QWidget* form, const QString& name) { return form->findChild<QPushButton*>(name); }

 private Q_SLOTS:
  void opensWithTheTableAndTheCaptions() {
    ConversionOptions options;
    StdzCtrlForm form(options, nullptr);
    form.show();
    QCOMPARE(form.windowTitle(), QString("Standardize Controllers"));
    const std::set<int> checked{0, 1, 2, 3, 4, 5, 12, 14, 18};
    // These three boxes are also in the checked set: the user cannot clear them by hand, though a
    // preset can.
    const std::set<int> disabled{2, 3, 18};
    for (int i = 0; i < kControllerBoxCount; ++i) {
      QCheckBox* box = Box(&form, i);
      QVERIFY(box);
      QCOMPARE(box->isChecked(), checked.count(i) == 1);
      QCOMPARE(box->isEnabled(), disabled.count(i) == 0);
      const std::string_view caption = kControllerBoxes[static_cast<std::size_t>(i)].caption;
      QCOMPARE(box->text().toStdString(), std::string(caption));
    }
    QVERIFY(Box(&form, 6)->text().endsWith(' '));
    QVERIFY(form.findChild<QLabel*>("DescLabel")->text().contains("\"No Uncommon Controllers\""));
    QCOMPARE(form.findChild<QLabel*>("DescLabel")->text().count('\n'), 2);
    QCOMPARE(form.findChild<QLabel*>("PresetLabel")->text(), QString("Presets:"));
    QCOMPARE(form.findChild<QLabel*>("NotesLabel")->text(),
             QString("R - Reset by Reset-All-Ctrl-Message (done by Tarrow every song)"));
    // text() returns the raw string, so the ampersand that marks X as the shortcut letter is part
    // of the comparison.
    QCOMPARE(Button(&form, "PresetButton2")->text(), QString("GS/&XG"));
    QVERIFY(Button(&form, "OKButton")->isDefault());
    // The columns: box 0 above box 5 in the first, 6 in the second, 12 to 18 in the third.
    QCOMPARE(Box(&form, 0)->x(), Box(&form, 5)->x());
    QVERIFY(Box(&form, 6)->x() > Box(&form, 0)->x() && Box(&form, 12)->x() > Box(&form, 6)->x());
    QVERIFY(Box(&form, 18)->y() > Box(&form, 17)->y());
  }

  void presetThenOkOrCancel_data() {
    QTest::addColumn<int>("preset");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<std::set<int>>("expected");
    QTest::newRow("FM, Cancel") << 0 << false << kStartUp;
    // FM drops 0, 1, 11, 32, 91, 93 and 100 from the start-up set; GM drops just 0 and 32.
    QTest::newRow("FM, OK") << 0 << true << std::set<int>{7, 10, 64, 65, 66, 67};
    QTest::newRow("GM, OK") << 1 << true << std::set<int>{1, 7, 10, 11, 64, 65, 66, 67, 91, 93, 100};
    QTest::newRow("GS/XG, OK") << 2 << true << std::set<int>{0,  1,  7,  10, 11, 32, 64, 65, 66, 67,
                                                             71, 72, 73, 74, 91, 93, 94, 98, 100};
    QTest::newRow("GS/XG, Cancel") << 2 << false << kStartUp;
  }
  void presetThenOkOrCancel() {
    QFETCH(int, preset);
    QFETCH(bool, ok);
    QFETCH(std::set<int>, expected);
    ConversionOptions options;
    StdzCtrlForm form(options, nullptr);
    form.show();
    Button(&form, QString("PresetButton%1").arg(preset))->click();
    QCOMPARE(TrueEntries(options.ControllerKeepTable), kStartUp);  // only the boxes changed
    Button(&form, ok ? "OKButton" : "CancelButton")->click();
    QCOMPARE(TrueEntries(options.ControllerKeepTable), expected);
    QVERIFY(!options.ControllerKeepTable[99] && !options.ControllerKeepTable[101]);
  }

  // Both rounds share one options object. FM is pressed because its result differs from the
  // start-up set, so a stray write would show.
  void closeBoxAndEscapeWriteNothing() {
    ConversionOptions options;
    for (int how = 0; how < 2; ++how) {
      StdzCtrlForm form(options, nullptr);
      form.show();
      Button(&form, "PresetButton0")->click();
      if (how == 0) form.close();
      if (how == 1) QTest::keyClick(&form, Qt::Key_Escape);
      QVERIFY(!form.isVisible());
      QCOMPARE(TrueEntries(options.ControllerKeepTable), kStartUp);
    }
  }

  void box11WritesEntries75To79() {
    ConversionOptions options;
    // The order matters: the first round turns the entries on, and the second form must open with
    // the box checked from that table before the click clears it.
    for (bool on : {true, false}) {
      StdzCtrlForm form(options, nullptr);
      form.show();
      QCOMPARE(Box(&form, 11)->isChecked(), !on);
      QTest::mouseClick(Box(&form, 11), Qt::LeftButton);
      QCOMPARE(Box(&form, 11)->isChecked(), on);
      Button(&form, "OKButton")->click();
      for (int c = 75; c <= 79; ++c) QCOMPARE(options.ControllerKeepTable[static_cast<std::size_t>(c)], on);
    }
  }

  void rpnsStayOffAfterFmUntilAnotherPreset() {
    ConversionOptions options;
    {
      // The inner scope destroys the first form, so the second one learns of the FM choice from
      // the options alone.
      StdzCtrlForm form(options, nullptr);
      form.show();
      Button(&form, "PresetButton0")->click();
      Button(&form, "OKButton")->click();
    }
    StdzCtrlForm form(options, nullptr);
    form.show();
    QCheckBox* rpns = Box(&form, 18);
    QVERIFY(!rpns->isChecked() && !rpns->isEnabled());
    // The box is disabled, so this click must change nothing; the GM preset below is what checks
    // it again.
    QTest::mouseClick(rpns, Qt::LeftButton);
    QVERIFY(!rpns->isChecked());
    Button(&form, "PresetButton1")->click();
    QVERIFY(rpns->isChecked());
    Button(&form, "OKButton")->click();
    QVERIFY(options.ControllerKeepTable[100]);
  }
};

TARROW_GUI_TEST(StdzCtrlFormTest);
#include "stdz_ctrl_form_test.moc"
