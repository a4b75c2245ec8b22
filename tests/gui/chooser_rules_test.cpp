// How the choosers read their filter texts: the default extensions of both choosers
// for every filter the tool passes, and the Qt name filters.
#include <QTest>

#include "app/commands.h"
#include "gui/chooser_rules.h"
#include "gui_test_support.h"

// The two data columns "open" and "save" differ because the open chooser and the save chooser each
// take their default from the filter text by a rule of their own. The column "applied" is what
// SuffixToApply makes of the save default, without its leading dot.
class ChooserRulesTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void defaultExtensions_data() {
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("open");
    QTest::addColumn<QString>("save");
    QTest::addColumn<QString>("applied");
    QTest::newRow("library save") << kFilterLibrarySave << "dll"
                                  << ".dll"
                                  << "dll";
    QTest::newRow("library open") << kFilterLibraryOpen << "dll"
                                  << ".dll"
                                  << "dll";
    QTest::newRow("mid") << kFilterMid << "mid"
                         << ".mid"
                         << "mid";
    QTest::newRow("bin") << kFilterBin << "bin"
                         << ".bin"
                         << "bin";
    // With two patterns in one filter the rules part ways: the open default is bin, while the save
    // default keeps the rest of the list, ".cmp; *.bin". SuffixToApply cuts that down to the first
    // entry, cmp.
    QTest::newRow("packed") << kFilterPacked << "bin"
                            << ".cmp; *.bin"
                            << "cmp";
    QTest::newRow("sysex") << kFilterSysEx << "syx"
                           << ".syx"
                           << "syx";
    // The open default of the catch-all filter is the leftover "*)", which is no extension.
    // SuffixToApply must turn it into nothing, or a file name would get it as its ending.
    QTest::newRow("all files") << kFilterAll << "*)"
                               << ""
                               << "";
  }
  void defaultExtensions() {
    QFETCH(QString, filter);
    QFETCH(QString, open);
    QFETCH(QString, save);
    QFETCH(QString, applied);
    QCOMPARE(QString::fromStdString(OpenDefaultExtension(filter.toStdString())), open);
    QCOMPARE(QString::fromStdString(SaveDefaultExtension(filter.toStdString())), save);
    QCOMPARE(QString::fromStdString(SuffixToApply(SaveDefaultExtension(filter.toStdString()))), applied);
    // A plain extension such as dll passes through SuffixToApply unchanged, so the expected value
    // is the open default itself, except for the catch-all filter.
    QCOMPARE(QString::fromStdString(SuffixToApply(OpenDefaultExtension(filter.toStdString()))),
             filter == kFilterAll ? QString() : QString::fromStdString(OpenDefaultExtension(filter.toStdString())));
  }

  void nameFiltersKeepEveryPairInOrder() {
    const std::vector<std::string> library = QtNameFilters(kFilterLibraryOpen);
    QCOMPARE(library.size(), std::size_t{2});
    // The label may hold brackets of its own; the patterns stand in the last pair. They come in
    // both cases, so names match on file systems that tell upper from lower case.
    QCOMPARE(library[0], std::string("Tarrow Midi DLL (MIDIOUT.DLL) (MIDIOUT*.DLL midiout*.dll)"));
    QCOMPARE(library[1], std::string("All DLL Files (*.dll) (*.dll *.DLL)"));
    const std::vector<std::string> packed = QtNameFilters(kFilterPacked);
    QCOMPARE(packed.size(), std::size_t{1});
    // The label names *.bin first but the patterns start with *.cmp, the same order that gives cmp
    // as the save default above.
    QCOMPARE(packed[0], std::string("Tarrow Compressed MIDIs (*.bin; *.cmp) (*.cmp *.CMP *.bin *.BIN)"));
    // As a wildcard "*.*" asks for a dot in the name, so the Qt filter has a bare "*", which also
    // shows files without an extension.
    QCOMPARE(QtNameFilters(kFilterAll)[0], std::string("All files (*.*) (*)"));
    QVERIFY(QtNameFilters("").empty());
  }
};

TARROW_GUI_TEST(ChooserRulesTest);
#include "chooser_rules_test.moc"
