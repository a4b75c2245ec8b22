#pragma once
// Render Song… and Render All Songs… of the Play menu: the dialog of the render
// options (the command line's: loop passes, fade, rate, format, loop tags and
// loudness), and the command that asks for them and renders with a progress
// dialog that can stop it. The files are the ones `render` and `render-all`
// write with the same options. The options stay as chosen until the window closes.
#include <QDialog>

#include "app/render_commands.h"
#include "gui/render_command.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QSpinBox;

class RenderForm : public QDialog {
  Q_OBJECT
 public:
  // For every song of the library (`allSongs`: the format and the album choice
  // too) or the selected one; the controls start as `options` has them.
  RenderForm(bool allSongs, const RenderOptions& options, QWidget* owner);
  // The options as the controls have them.
  RenderOptions Options() const;

 private:
  // Fade and album only where they count.
  void Update();

  bool allSongs_;
  RenderOptions options_;
  QSpinBox* loops_ = nullptr;
  QDoubleSpinBox* fade_ = nullptr;
  QComboBox* rate_ = nullptr;
  QComboBox* format_ = nullptr;
  QCheckBox* loopTags_ = nullptr;
  QComboBox* loudness_ = nullptr;
  QDoubleSpinBox* gain_ = nullptr;
  QDoubleSpinBox* target_ = nullptr;
  QCheckBox* album_ = nullptr;
};

// The render options of the window for this session (they start as the command
// line's defaults).
RenderOptions& WindowRenderOptions();
