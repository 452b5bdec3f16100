// The About window: the town picture across the top, one line about the
// program, and the city's name, a link that opens the city's web site.
//
// Created hidden at start-up and reused for every showing; the tray menu
// shows it modally over the main window (ShowModal). The labels are sized to
// their texts and the picture is read at the first showing, not when the
// window is made.
#pragma once

#include <QDialog>

#include "platform/ui/WindowPlace.h"

class QKeyEvent;
class QLabel;
class QShowEvent;

namespace platform {
class TImage;
class TLinkLabel;
}

// The page about the city that Label2 opens.
extern const char* const CitySiteUrl;

class TForm2 : public QDialog {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    platform::TImage* Image1 = nullptr;
    QLabel* Label1 = nullptr;
    platform::TLinkLabel* Label2 = nullptr;  // a link: Tab reaches it, Return or Space opens it

    void Label2Click(QObject* Sender);

    // Shows the window and returns when it has been closed (or the
    // application is told to quit). While it is shown, owner, when visible,
    // takes no input; every other window, the tray icon's included, stays
    // usable. Returns the dialog's result (Rejected when closed).
    int ShowModal(QWidget* owner);
    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void createControls();
    void completeControls();
    void loadPicture();

    bool FShownBefore = false;      // completed at the first showing only
    platform::TWindowPlace FPlace;  // centred at the first showing, then where it was left
};

extern TForm2* Form2;
