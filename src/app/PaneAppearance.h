#pragma once
// The program's pages in a browser page of the reading pane, drawn in the window's colour scheme.
//
// The page builder marks every page it renders with the scheme in effect (BRColorScheme.h), and
// each style has its colours for both marks. Here the mark is kept right on what the browser
// shows: a script of the program's own (in its own world, untouched by the pages' policy, which
// stays as strict as it is) marks each program page as it is made, which covers the start page
// and pages rendered just before a change; and when the scheme changes, the page on show is
// marked anew and switches at once, in place, keeping its scroll position. Web pages are left as
// their sites made them.
#include "render/BRColorScheme.h"

#include <QObject>
#include <QString>

class QWebEnginePage;

namespace brontle {

// The script that marks a program page with the scheme; it does nothing on any other page.
QString ColorSchemeMarkScript(TBRColorScheme scheme);

class TPaneAppearance : public QObject {
    Q_OBJECT
public:
    // Follows the program's appearance for the page as long as the page lives.
    explicit TPaneAppearance(QWebEnginePage* page);

private:
    void apply();
    // What shows where a page draws no background of its own: the window's ground behind the
    // program's pages and the blank page, white behind web pages, which are made for it.
    void updateBackground();

    QWebEnginePage* page_;
};

} // namespace brontle
