// "Set Loops": keys, typed numbers, the beep, the scroll bar, Enter, OK and Cancel.
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <algorithm>

#include "gui/loop_set_form.h"
#include "gui/qt_ui.h"
#include "gui_test_support.h"

// Lets a vector of key codes be a column of test data.
Q_DECLARE_METATYPE(std::vector<int>)

class LoopSetFormTest : public QObject {
  Q_OBJECT

  struct Open {
    // The order of these members matters: the form refers to options and ui, and ui to script and
    // owner. Members are destroyed in reverse, so the form goes first.
    ConversionOptions options;
    QWidget owner;
    ScriptedUi script;
    ScriptedQtUi ui{script, &owner};
    std::unique_ptr<LoopSetForm> form;
    explicit Open(int count) {
      options.exportLoopCount = static_cast<std::uint8_t>(count);
      form = std::make_unique<LoopSetForm>(options, ui, nullptr);
      form->show();
      form->activateWindow();
      // Key presses and focus changes need an active window.
      QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }
    QLineEdit* Text() const { return form->findChild<QLineEdit*>("LoopText"); }
    QScrollBar* Scroll() const { return form->findChild<QScrollBar*>("LoopScroll"); }
    QPushButton* Button(const char* name) const { return form->findChild<QPushButton*>(name); }
    // Beeps reach the script's log through ScriptedQtUi, one "beep" line for each.
    int Beeps() const { return static_cast<int>(std::count(script.log.begin(), script.log.end(), "beep")); }
    // Types `text` over the whole box and leaves it with Tab.
    void TypeAndLeave(const QString& text) {
      Text()->setFocus();
      Text()->selectAll();
      QTest::keyClicks(Text(), text);
      // Losing the focus is what makes the form judge the typed number.
      QTest::keyClick(Text(), Qt::Key_Tab);
    }
  };

 private Q_SLOTS:
  void layoutAndStart() {
    Open open(2);
    QCOMPARE(open.form->windowTitle(), QString("Set Loops"));
    QCOMPARE(open.Text()->text(), QString("2"));
    QCOMPARE(open.Text()->cursorPosition(), 0);
    QCOMPARE(open.Text()->maxLength(), 3);
    QVERIFY(open.Text()->alignment() & Qt::AlignRight);
    QVERIFY(open.Button("OKButton")->isDefault());
    QCOMPARE(open.Button("OKButton")->text(), QString("&OK"));
    QCOMPARE(open.Button("CancelButton")->text(), QString("&Cancel"));
    // The bar holds a direction, not the count: it rests at 0 with one step of room to either
    // side.
    QCOMPARE(open.Scroll()->minimum(), -1);
    QCOMPARE(open.Scroll()->maximum(), 1);
    // Equal minimum and maximum sizes mean that the dialog cannot be resized.
    QCOMPARE(open.form->minimumSize(), open.form->maximumSize());
  }

  void keys_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<std::vector<int>>("keys");
    QTest::addColumn<QString>("shown");
    // A page is ten loops: 2, 12, 22.
    QTest::newRow("Page Up twice from 2") << 2 << std::vector<int>{Qt::Key_PageUp, Qt::Key_PageUp} << "22";
    // 5 - 10 would be -5; the count stops at 1, its lowest value.
    QTest::newRow("Page Down from 5") << 5 << std::vector<int>{Qt::Key_PageDown} << "1";
    QTest::newRow("Down at 1") << 1 << std::vector<int>{Qt::Key_Down} << "1";
    QTest::newRow("Up at 255") << 255 << std::vector<int>{Qt::Key_Up} << "255";
    // 250 + 10 would be 260; the count stops at 255, the most that the one-byte option can hold.
    QTest::newRow("Page Up from 250") << 250 << std::vector<int>{Qt::Key_PageUp} << "255";
    QTest::newRow("Up Up Down from 9") << 9 << std::vector<int>{Qt::Key_Up, Qt::Key_Up, Qt::Key_Down} << "10";
  }
  void keys() {
    QFETCH(int, start);
    QFETCH(std::vector<int>, keys);
    QFETCH(QString, shown);
    Open open(start);
    for (int key : keys) QTest::keyClick(open.Text(), static_cast<Qt::Key>(key));
    QCOMPARE(open.Text()->text(), shown);
    QCOMPARE(open.Text()->cursorPosition(), 0);
    QCOMPARE(int(open.options.exportLoopCount), start);  // nothing stored before OK
    open.Button("OKButton")->click();
    QCOMPARE(QString::number(open.options.exportLoopCount), shown);
  }

  void keysWithShiftPass() {
    Open open(7);
    // With a modifier the arrow is left to the text box and does not count.
    QTest::keyClick(open.Text(), Qt::Key_Up, Qt::ShiftModifier);
    QCOMPARE(open.Text()->text(), QString("7"));
  }

  void typedNumbers_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // Numbers outside 1 to 255 bring back the last good count, here 4, rather than the nearest
    // limit.
    QTest::newRow("300 reverts") << "300"
                                 << "4";
    QTest::newRow("0 reverts") << "0"
                               << "4";
    QTest::newRow("7 is taken") << "7"
                                << "7";
    QTest::newRow("255 is taken") << "255"
                                  << "255";
  }
  void typedNumbers() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    Open open(4);
    open.TypeAndLeave(typed);
    QCOMPARE(open.Text()->text(), shown);
    // The model has to agree with the text, since a reverted number must not linger in it.
    QCOMPARE(int(open.form->Model().value), shown.toInt());
  }

  void aLetterBeepsAndLeavesTheText() {
    Open open(12);
    // Puts the cursor behind "12", so that the digit typed later makes 123 and not 312.
    open.Text()->setCursorPosition(2);
    QTest::keyClick(open.Text(), Qt::Key_A, Qt::NoModifier);
    QTest::keyClicks(open.Text(), "x-. ");
    QCOMPARE(open.Text()->text(), QString("12"));
    // One beep for the A and one for each of the four characters of "x-. ", the blank included.
    // The digit and Backspace that follow add none.
    QCOMPARE(open.Beeps(), 5);
    QTest::keyClicks(open.Text(), "3");
    QCOMPARE(open.Text()->text(), QString("123"));
    QTest::keyClick(open.Text(), Qt::Key_Backspace);
    QCOMPARE(open.Text()->text(), QString("12"));
    QCOMPARE(open.Beeps(), 5);
  }

  void scrollArrowsCountAndGiveTheFocusBack() {
    Open open(254);
    open.Button("OKButton")->setFocus();
    // A scroll bar's value falls towards its top, so the step that subtracts is the one that
    // counts up, from 254 to 255.
    open.Scroll()->triggerAction(QAbstractSlider::SliderSingleStepSub);  // the up arrow
    QCOMPARE(open.Text()->text(), QString("255"));
    // Back at rest after the step; otherwise the bar would sit at its end and a second click the
    // same way would do nothing.
    QCOMPARE(open.Scroll()->value(), 0);
    QVERIFY(open.Text()->hasFocus());
    // At the limit the click changes nothing, and the step down afterwards gives 254 at once.
    open.Scroll()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    QCOMPARE(open.Text()->text(), QString("255"));
    open.Scroll()->triggerAction(QAbstractSlider::SliderSingleStepAdd);  // the down arrow
    QCOMPARE(open.Text()->text(), QString("254"));
  }

  void enterCommitsTheTypedNumberBeforeOk() {
    Open open(2);
    open.Text()->selectAll();
    QTest::keyClicks(open.Text(), "7");
    // The box still has the focus, so the 7 has not been judged yet. Enter must commit it before
    // the dialog closes, or OK would store the old 2.
    QTest::keyClick(open.Text(), Qt::Key_Return);
    QCOMPARE(open.form->result(), int(QDialog::Accepted));
    QCOMPARE(int(open.options.exportLoopCount), 7);
  }

  void cancelEscapeAndCloseStoreNothing_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("Cancel") << 0;
    QTest::newRow("Escape") << 1;
    QTest::newRow("close box") << 2;
  }
  void cancelEscapeAndCloseStoreNothing() {
    QFETCH(int, how);
    Open open(2);
    // Makes it 12 first, so that there is a change to throw away.
    QTest::keyClick(open.Text(), Qt::Key_PageUp);
    if (how == 0) open.Button("CancelButton")->click();
    if (how == 1) QTest::keyClick(open.Text(), Qt::Key_Escape);
    if (how == 2) open.form->close();
    QVERIFY(!open.form->isVisible());
    QCOMPARE(int(open.options.exportLoopCount), 2);
  }
};

TARROW_GUI_TEST(LoopSetFormTest);
#include "loop_set_form_test.moc"
