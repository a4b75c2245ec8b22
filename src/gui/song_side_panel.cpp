#include "gui/song_side_panel.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "gui/roll_painter.h"
#include "song/event_filter.h"
#include "song/gm_names.h"
#include "views/event_text.h"
#include "views/facts_text.h"

namespace {

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Measures the values of a word-wrapping tree for the width their column has:
// the tree itself asks without a width, and so gets one line for any text. The
// first column, the labels, keeps its one line (it is fitted to them).
class WrappingDelegate : public QStyledItemDelegate {
 public:
  explicit WrappingDelegate(QTreeView* view) : QStyledItemDelegate(view), view_(view) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem measured(option);
    if (index.column() == 0) {
      measured.features &= ~QStyleOptionViewItem::WrapText;
    } else if (const int width = view_->header()->sectionSize(index.column()); width > 0) {
      measured.rect = QRect(0, 0, width, std::max(option.rect.height(), 1));
    }
    return QStyledItemDelegate::sizeHint(measured, index);
  }

 private:
  QTreeView* view_;
};

// A square of the channel's colour, as the roll paints its notes.
QPixmap Swatch(int channel, int size) {
  QPixmap pixmap(size, size);
  pixmap.fill(ChannelColor(channel));
  QPainter p(&pixmap);
  p.setPen(QColor(0, 0, 0, 90));
  p.drawRect(0, 0, size - 1, size - 1);
  return pixmap;
}

QToolButton* ToggleButton(const QString& text, const QString& name, const QString& tip, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setText(text);
  b->setObjectName(name);
  b->setToolTip(tip);
  b->setCheckable(true);
  b->setAutoRaise(false);
  return b;
}

}  // namespace

SongSidePanel::SongSidePanel(QWidget* parent) : QWidget(parent) {
  auto* sideLayout = new QVBoxLayout(this);
  sideLayout->setContentsMargins(0, 0, 0, 0);
  auto* channelsTitle = new QLabel("<b>Channels</b>", this);
  sideLayout->addWidget(channelsTitle);
  auto* channelScroll = new QScrollArea(this);
  channelScroll->setObjectName("ChannelScroll");
  channelScroll->setWidgetResizable(true);
  channelScroll->setFrameShape(QFrame::StyledPanel);
  auto* channelPanel = new QWidget(channelScroll);
  channelPanel->setObjectName("ChannelPanel");
  channelGrid_ = new QGridLayout(channelPanel);
  channelGrid_->setContentsMargins(4, 4, 4, 4);
  channelGrid_->setHorizontalSpacing(6);
  channelGrid_->setVerticalSpacing(2);
  channelScroll->setWidget(channelPanel);
  sideLayout->addWidget(channelScroll, 2);
  auto* factsTitle = new QLabel("<b>Song facts</b>", this);
  sideLayout->addWidget(factsTitle);
  factsTree_ = new QTreeWidget(this);
  factsTree_->setObjectName("FactsTree");
  factsTree_->setColumnCount(2);
  factsTree_->setHeaderHidden(true);
  factsTree_->setRootIsDecorated(true);
  factsTree_->setWordWrap(true);
  factsTree_->setUniformRowHeights(false);
  factsTree_->setSelectionMode(QAbstractItemView::NoSelection);
  // Long values wrap in their column. The view measures a row's height once, for
  // the width its column had then: when the column's width changes (the panel or
  // the window resized, the first column fitted) the rows are measured again, once
  // the resizing is over.
  factsTree_->setTextElideMode(Qt::ElideNone);
  factsTree_->setItemDelegate(new WrappingDelegate(factsTree_));
  connect(factsTree_->header(), &QHeaderView::sectionResized, this, [this](int, int oldSize, int newSize) {
    if (oldSize == newSize || factsRelayoutPending_) return;
    factsRelayoutPending_ = true;
    QTimer::singleShot(0, this, [this] {
      factsRelayoutPending_ = false;
      factsTree_->doItemsLayout();
    });
  });
  sideLayout->addWidget(factsTree_, 3);

  // One row per channel; only the channels a song uses are shown.
  const int swatch = fontMetrics().height() - 4;
  for (int c = 0; c < 16; ++c) {
    const auto i = static_cast<std::size_t>(c);
    auto* colour = new QLabel(channelPanel);
    colour->setPixmap(Swatch(c, std::max(8, swatch)));
    auto* label = new QLabel(Text(song::ChannelLabel(c)), channelPanel);
    auto* program = new QLabel(channelPanel);
    program->setObjectName(QString("ChannelProgram%1").arg(c));
    program->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    muteButtons_[i] = ToggleButton("M", QString("MuteButton%1").arg(c),
                                   QString("Mute %1").arg(Text(song::ChannelLabel(c))), channelPanel);
    soloButtons_[i] =
        ToggleButton("S", QString("SoloButton%1").arg(c),
                     QString("Solo %1: hear only the soloed channels").arg(Text(song::ChannelLabel(c))), channelPanel);
    channelGrid_->addWidget(colour, c, 0);
    channelGrid_->addWidget(label, c, 1);
    channelGrid_->addWidget(program, c, 2);
    channelGrid_->addWidget(muteButtons_[i], c, 3);
    channelGrid_->addWidget(soloButtons_[i], c, 4);
    connect(muteButtons_[i], &QToolButton::toggled, this, [this, c](bool on) { SetMuted(c, on); });
    connect(soloButtons_[i], &QToolButton::toggled, this, [this, c](bool on) { SetSoloed(c, on); });
  }
  channelGrid_->setColumnStretch(2, 1);
  channelGrid_->setRowStretch(16, 1);
}

void SongSidePanel::ShowSong(const song::Song* song, const song::SongFacts& facts) {
  FillChannels(song, facts);
  FillFacts(song, facts);
}

void SongSidePanel::FillChannels(const song::Song* song, const song::SongFacts& facts) {
  const std::uint16_t used = song ? song::ChannelsUsed(*song) : 0;
  for (int c = 0; c < 16; ++c) {
    const bool shown = ((used >> c) & 1) != 0;
    for (int column = 0; column < 5; ++column)
      if (QLayoutItem* item = channelGrid_->itemAtPosition(c, column); item && item->widget())
        item->widget()->setVisible(shown);
    if (!shown) continue;
    std::string program;
    for (const song::ChannelFacts& f : facts.channels)
      if (f.channel == c && !f.programs.empty()) program = song::ProgramName(c, f.programs.front());
    if (program.empty()) program = c == song::kDrumChannel ? "drums" : "";
    auto* label = qobject_cast<QLabel*>(channelGrid_->itemAtPosition(c, 2)->widget());
    label->setText(Text(program));
    label->setToolTip(Text(program));
  }
}

void SongSidePanel::FillFacts(const song::Song* song, const song::SongFacts& facts) {
  factsTree_->clear();
  if (!song) return;
  std::vector<QTreeWidgetItem*> tops;
  for (const song::FactSection& section : song::FactsSections(facts)) {
    auto* top = new QTreeWidgetItem(factsTree_, {Text(section.title)});
    tops.push_back(top);
    QFont bold = top->font(0);
    bold.setBold(true);
    top->setFont(0, bold);
    for (const song::FactLine& line : section.lines) {
      auto* item = new QTreeWidgetItem(top, {Text(line.label), Text(line.value)});
      item->setTextAlignment(0, Qt::AlignLeft | Qt::AlignTop);  // beside the first line of a wrapped value
      item->setTextAlignment(1, Qt::AlignLeft | Qt::AlignTop);
      item->setToolTip(1, Text(line.value));
    }
    // The song and the channels open; a long list of tempo changes closed.
    top->setExpanded(section.title != "Tempo" || section.lines.size() <= 8);
  }
  // Spanning lays out the tree as it stands: once, with every item in it.
  for (QTreeWidgetItem* top : tops) top->setFirstColumnSpanned(true);
  factsTree_->resizeColumnToContents(0);
}

void SongSidePanel::SetMuted(int channel, bool muted) { SetChannelFlag(muted_, muteButtons_, channel, muted); }

void SongSidePanel::SetSoloed(int channel, bool soloed) { SetChannelFlag(soloed_, soloButtons_, channel, soloed); }

void SongSidePanel::SetChannelFlag(std::uint16_t& flags, const std::array<QToolButton*, 16>& buttons, int channel,
                                   bool on) {
  if (channel < 0 || channel > 15) return;
  const auto bit = static_cast<std::uint16_t>(1u << channel);
  flags = static_cast<std::uint16_t>(on ? flags | bit : flags & ~bit);
  const QSignalBlocker block(buttons[static_cast<std::size_t>(channel)]);
  buttons[static_cast<std::size_t>(channel)]->setChecked(on);
  Q_EMIT channelsChanged();
}
