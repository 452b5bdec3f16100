// The main window: the weather button, the download progress bar, the framed
// picture area, and the non-visual components the program runs on (the HTTP
// client with its anti-freeze and cookie components, the tray icon and its
// menu).
//
// Its code is split by concern: Unit1.cpp builds the window and closes it,
// Unit1Fetch.cpp is the weather fetch, Unit1Tray.cpp the tray icon and menu.
#pragma once

#include <QWidget>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/ui/WindowPlace.h"

class QAction;
class QCloseEvent;
class QMenu;
class QProgressBar;
class QPushButton;
class QShowEvent;
class QSystemTrayIcon;
class TTrayWatch;

namespace platform {
class TImage;
class TPanel;
class TIdHTTP;
class TIdAntiFreeze;
class TIdCookieManager;
enum class TWorkMode : int;
}  // namespace platform

// What a close handler may do with its window; the main window leaves it
// at caHide, and closing the main window ends the program all the same.
enum class TCloseAction { caNone, caHide, caFree, caMinimize };

// The directory recorded by the latest fetch; empty until the first one. A
// path, never narrow text: on Windows narrow text is in the ANSI code page,
// which cannot hold every folder name (a user's Cyrillic profile folder, for
// one).
extern std::filesystem::path PictureDirectory;

// The picture file this run itself has saved; empty until a save succeeds.
// FormClose deletes this file and no other: a gis.png that was there before
// (kept by the user, or left by a run that crashed) survives a fetch that
// failed before writing.
extern std::filesystem::path WrittenPictureFile;

// The stored picture file of a directory: DIRECTORY/gis.png.
std::filesystem::path PictureFilePath(const std::filesystem::path& directory);

// The fixed address of the informer picture.
extern const char* const InformerUrl;

class TForm1 : public QWidget {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Controls, as laid out at 96 dpi.
    QPushButton* Button1 = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    platform::TPanel* Panel1 = nullptr;
    platform::TImage* Image1 = nullptr;

    // Non-visual components.
    std::unique_ptr<platform::TIdHTTP> IdHTTP1;
    std::unique_ptr<platform::TIdAntiFreeze> IdAntiFreeze1;
    std::unique_ptr<platform::TIdCookieManager> IdCookieManager1;  // linked to nothing
    QMenu* PopupMenu1 = nullptr;
    QAction* N1 = nullptr;  // "Показать"
    QAction* N2 = nullptr;  // "Спрятать"
    QAction* N3 = nullptr;  // separator
    QAction* N4 = nullptr;  // "О программе"
    QAction* N5 = nullptr;  // separator
    QAction* N6 = nullptr;  // "Выход"
    QSystemTrayIcon* TrayIcon1 = nullptr;  // made once there is a tray to hold it

    // Event handlers.
    void Button1Click(QObject* Sender);
    void IdHTTP1WorkBegin(platform::TIdHTTP& Sender, platform::TWorkMode AWorkMode, std::int32_t AWorkCountMax);
    void IdHTTP1Work(platform::TIdHTTP& Sender, platform::TWorkMode AWorkMode, std::int32_t AWorkCount);
    void FormClose(QObject* Sender, TCloseAction& Action);
    void N1Click(QObject* Sender);
    void N2Click(QObject* Sender);
    void N4Click(QObject* Sender);
    void N6Click(QObject* Sender);

    // Services for the other windows: show (and raise) and hide.
    void ShowAndRaise();
    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void createControls();
    void createFetchComponents();  // Unit1Fetch.cpp
    void createTrayIcon();         // Unit1Tray.cpp: the menu, and the icon once there is a tray
    void showTrayIcon();           // Unit1Tray.cpp
    void destroyTrayIcon();        // Unit1Tray.cpp
    void cancelFetch();            // Unit1Fetch.cpp: abandon a running exchange

    platform::TWindowPlace FPlace;  // centred at the first showing, then where it was left
    TTrayWatch* FTrayWatch = nullptr;  // Unit1Tray.cpp: waits for a tray to put the icon in

    // Unit1Fetch.cpp: a Button1Click is inside its Get; a press that came in
    // meanwhile wants a new fetch once that one has unwound; the latest work
    // began without a maximum, so the bar stays empty until the next begins.
    bool FFetching = false;
    bool FFetchAgain = false;
    bool FWorkWithoutMaximum = false;
};

extern TForm1* Form1;
