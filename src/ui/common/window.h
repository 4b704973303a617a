// Helpers the windows share: twips, the busy pointer, the hand cursor, system colours.
#pragma once

#include <QCursor>
#include <QRect>
#include <QString>

class QWidget;
class QPushButton;
class QLabel;

namespace pellaro {

// Twips to pixels at the screen's resolution (1440 twips per inch; 15 per pixel at 96 dpi).
int Twips(int twips);
QRect TwipsRect(int left, int top, int width, int height);

// The folder of the running program, where HAND-M.CUR, drag.ico and Samples live. Tests point
// it elsewhere.
QString ProgramFolder();
void SetProgramFolder(const QString& folder);  // empty restores the binary's own folder
QString ProgramFile(const QString& name);       // ProgramFolder() + separator + name

// The busy pointer doubles as the busy flag that list commands test.
bool IsBusy(const QWidget* window);
void SetBusy(QWidget* window, bool busy);

// The custom hand cursor from HAND-M.CUR; when the file is missing, buttons keep the arrow.
void UseHandCursor(QWidget* window);

// Window and option/check/frame/label backgrounds in the system's button-face colour.
void UseSystemColours(QWidget* window);
void SetWhiteBackground(QLabel* label);

// Caption "Pellaro Software" and the application icon.
void SetStandardCaption(QWidget* window);

// Convenience for building the numbered controls.
QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& caption, int l, int t,
                        int w, int h);
QLabel* MakeLabel(QWidget* parent, const QString& name, const QString& caption, int l, int t, int w,
                  int h);

}  // namespace pellaro
