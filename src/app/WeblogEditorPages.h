#pragma once
// The two web pages of the weblog editor. The design page shows the editing surface and nothing
// else: no navigation away from it (a dropped file, a refresh written into a pasted body), no
// new windows. The preview page shows the preview files the editor writes; links clicked in it
// go to the desktop's browser. Both run the scripts the program sends, and wait for them.
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>

#include <functional>
#include <optional>

namespace brontle {

// The address of the design page (the application folder's "Editor/editormain.html") in the
// program's page scheme.
QUrl EditorPageUrl();

class TEditorDesignPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit TEditorDesignPage(QObject* parent = nullptr);
    // The caption of the page's next question (the command that asks it); the engine's own
    // caption would name the page's address.
    void setPromptCaption(const QString& caption) { promptCaption_ = caption; }
    // Asks the page's question (caption, question, preset); nothing when cancelled. A line
    // dialog of ours by default.
    std::function<std::optional<QString>(const QString& caption, const QString& question,
                                         const QString& preset)>
        askText;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& question,
                          const QString& preset, QString* answer) override;

private:
    QString promptCaption_;
};

class TEditorPreviewPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit TEditorPreviewPage(QObject* parent = nullptr);
    // The preview page the editor asks for next (only those load).
    void allowFile(const QUrl& file) { allowed_ = file; }
    // Where clicked links go; the desktop's browser by default.
    std::function<void(const QUrl&)> openOutside;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    QUrl allowed_;
};

// Runs the script (wrapped so that failures are caught) and waits for its value, keeping the
// window's events going meanwhile. Nothing when the script failed or did not answer in time.
std::optional<QVariant> RunScriptAndWait(QWebEnginePage* page, const QString& script,
                                         int timeoutMs = 10000);

} // namespace brontle
