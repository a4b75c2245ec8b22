// The icon built into both Windows programs (packaging/windows/tarrow-midi-tool.ico,
// which Explorer, the Start menu and the installer show) is the window's own icon:
// each of its pictures is ProgramIcon() at that size. TARROW_GOLDEN_RECORD=1 writes
// the file anew from the drawing.
#include <QBuffer>
#include <QImage>
#include <QPixmap>
#include <QTest>
#include <cstdlib>

#include "common/bytes.h"
#include "gui/app_icon.h"
#include "gui_test_support.h"
#include "support/test_support.h"

namespace {

constexpr int kSizes[] = {16, 24, 32, 48, 64, 128};

std::string IconPath() { return SourceDir() + "/packaging/windows/tarrow-midi-tool.ico"; }

QImage Drawn(int size) { return ProgramIcon().pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32); }

void PutLE(ByteBuffer& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// An icon file of PNG pictures: its header, one entry per picture, the pictures.
ByteBuffer IconFile() {
  std::vector<QByteArray> pngs;
  for (int size : kSizes) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    Drawn(size).save(&buffer, "PNG");
    pngs.push_back(png);
  }
  ByteBuffer out;
  PutLE(out, 0, 2);
  PutLE(out, 1, 2);
  PutLE(out, static_cast<std::uint32_t>(pngs.size()), 2);
  auto offset = static_cast<std::uint32_t>(6 + 16 * pngs.size());
  for (std::size_t i = 0; i < pngs.size(); ++i) {
    const auto size = static_cast<std::uint32_t>(kSizes[i]);
    PutLE(out, size, 1);
    PutLE(out, size, 1);
    PutLE(out, 0, 2);
    PutLE(out, 1, 2);
    PutLE(out, 32, 2);
    PutLE(out, static_cast<std::uint32_t>(pngs[i].size()), 4);
    PutLE(out, offset, 4);
    offset += static_cast<std::uint32_t>(pngs[i].size());
  }
  for (const QByteArray& png : pngs) out.insert(out.end(), png.begin(), png.end());
  return out;
}

std::uint32_t GetLE(const ByteBuffer& in, std::size_t at, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= std::uint32_t{in.at(at + static_cast<std::size_t>(i))} << (8 * i);
  return value;
}

// The largest difference of one colour channel between two pictures of one size.
int LargestDifference(const QImage& a, const QImage& b) {
  int largest = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      for (int shift : {0, 8, 16, 24})
        largest =
            std::max(largest, std::abs(static_cast<int>((p >> shift) & 0xff) - static_cast<int>((q >> shift) & 0xff)));
    }
  return largest;
}

}  // namespace

class ProgramIconTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void iconFileHoldsTheWindowsIconAtEachSize() {
    if (std::getenv("TARROW_GOLDEN_RECORD") != nullptr) {
      WriteBytes(IconPath(), IconFile());
      QSKIP("recorded the program icon");
    }
    const ByteBuffer file = ReadBytes(IconPath());
    QVERIFY(file.size() >= 6);
    QCOMPARE(GetLE(file, 0, 4), 0x00010000u);  // reserved, then type 1: an icon
    QCOMPARE(GetLE(file, 4, 2), static_cast<std::uint32_t>(std::size(kSizes)));
    for (std::size_t i = 0; i < std::size(kSizes); ++i) {
      const std::size_t entry = 6 + 16 * i;
      const int size = kSizes[i];
      QCOMPARE(static_cast<int>(GetLE(file, entry, 1)), size);
      const std::uint32_t length = GetLE(file, entry + 8, 4), offset = GetLE(file, entry + 12, 4);
      QVERIFY(std::uint64_t{offset} + length <= file.size());
      const QImage stored = QImage::fromData(file.data() + offset, static_cast<int>(length), "PNG")
                                .convertToFormat(QImage::Format_ARGB32);
      QCOMPARE(stored.size(), QSize(size, size));
      // The same drawing, up to the last bit of antialiasing on another system.
      QVERIFY2(LargestDifference(stored, Drawn(size)) <= 2,
               qPrintable(QString("the %1-pixel picture differs from the window's icon: record it anew").arg(size)));
    }
  }
};

TARROW_GUI_TEST(ProgramIconTest);
#include "program_icon_test.moc"
