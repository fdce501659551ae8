#pragma once
// The weblog editor: a window of its own per post, in which the user writes the post in a
// design view (an HTML page with an editing surface), its HTML source or a preview, picks the
// weblog account and categories, and saves the post, posts it as a draft or publishes it.
#include "app/WeblogEditorPublish.h"
#include "app/WeblogEditorText.h"
#include "dialogs/FormWeblogCategories.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QRect>
#include <QStringList>

#include <functional>
#include <map>
#include <optional>

class QActionGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QTabWidget;
class QWebEngineView;

namespace brontle {

class TEditorDesignPage;
class TEditorPreviewPage;

inline constexpr char kSaveChangesCaption[] = "Save Changes";
inline constexpr char kSaveChangesQuestion[] = "Do you want to save changes?";
inline constexpr char kScriptFailed[] = "Error running JavaScript";
inline constexpr char kPostedToPrefix[] = "This weblog will be posted to ";

// What the editor asks of the rest of the program and of the user. Every member has a default
// (message boxes, file dialogs, the session bus); the main window and the tests set their own.
struct TWeblogEditorHooks {
    // Offers to go online when the program works offline; true when it is still offline.
    std::function<bool()> offlineAfterAsking;
    // The conflict resolution of a stored post; true when the conflict is resolved.
    std::function<bool(int postItemId)> resolveConflict;
    // A question; the button chosen.
    std::function<QMessageBox::StandardButton(const QString& text, const QString& caption,
                                              QMessageBox::Icon icon,
                                              QMessageBox::StandardButtons buttons)>
        ask;
    // A message or error.
    std::function<void(const QString& text, const QString& caption, QMessageBox::Icon icon)> tell;
    // A picture file on the disk; empty when cancelled.
    std::function<QString()> chooseLocalPicture;
    // A picture's web address; empty when cancelled.
    std::function<QString()> askPictureAddress;
    // The post's categories; true (and `chosen` replaced) on OK. The "Available Categories"
    // dialog by default.
    std::function<bool(int accountId, TCategorySelection& chosen)> chooseCategories;
    std::function<std::optional<TNowPlayingTrack>()> nowPlaying;
    // How the weblog proxies are made.
    std::function<std::unique_ptr<TBRWeblogApiProxy>(const TBRWeblogAccount&)> makeProxy;
    // A question of the design page (caption, question, preset); nothing when cancelled.
    std::function<std::optional<QString>(const QString& caption, const QString& question,
                                         const QString& preset)>
        askText;
    // The program's About box.
    std::function<void()> showAbout;
};

// Where a window of the wanted geometry goes on a screen's free area: as large as wanted, as far
// as the area allows, and wholly inside it (kept where it was when it already fits).
QRect FittedWindowGeometry(const QRect& wanted, const QRect& available);

class TWeblogEditorForm : public QMainWindow {
    Q_OBJECT
public:
    enum class TView { Design = 0, Code = 1, Preview = 2 };

    explicit TWeblogEditorForm(TWeblogEditorHooks hooks = {});
    ~TWeblogEditorForm() override;

    // Chooses the account (its upload mode and now-playing preference come with it).
    void selectAccount(int accountId);
    // Loads a stored post into the editor; false when it does not load.
    bool openPost(int itemId);
    // The body the editor starts with ("Weblog This", the browser's hand-off).
    void setInitialContent(const QString& content);

    // --- Commands of the menus and bars ------------------------------------------------------
    bool save();
    void post();
    void publish();
    void insertPicture();
    void insertNowPlaying();
    void chooseCategories();
    void resolveConflict();
    // A formatting command of the design page (by the script it runs); false when it failed.
    bool runDesignScript(const QString& script);

    // --- State -------------------------------------------------------------------------------
    int accountId() const { return post_.accountId; }
    int postItemId() const { return post_.postItemId; }
    QString serverPostId() const { return QString::fromStdString(post_.serverPostId); }
    // The body as the active view holds it now.
    QString currentContent();
    bool designReady() const { return designReady_; }
    bool conflictShown() const;
    QString accountPanelText() const;
    QStringList accountCaptions() const;
    bool accountsMenuEnabled() const;
    QString categoriesText() const;
    QString previewFile() const {
        return previewFiles_.isEmpty() ? QString() : previewFiles_.last();
    }

    QLineEdit* titleField() const { return title_; }
    QPlainTextEdit* codeView() const { return code_; }
    QWebEngineView* designView() const { return design_; }
    QWebEngineView* previewView() const { return preview_; }
    void showView(TView view);
    TView currentView() const;

signals:
    // The design page has loaded (and taken the content waiting for it).
    void designLoaded();
    // The preview shows the latest preview file.
    void previewShown();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildMenus();
    // Puts the window on the screen the user works on, wholly visible.
    void placeOnScreen();
    void openNewEditor();
    void buildFormattingBar();
    void buildFontsBar();
    void buildBody();
    void fillAccounts();
    void onDesignLoaded(bool ok);
    void onViewChanged(int index);
    // Takes the body from the view being left / puts it into the view entered.
    void takeContentFrom(TView view);
    void putContentInto(TView view);
    bool setDesignContent(const QString& content);
    std::optional<QString> readDesignContent();
    void showPreview();
    // The body with the pictures the user inserted as data: addresses.
    QString withInsertedPicturesInline(QString body) const;
    void send(bool publishPost);
    void refreshCategoriesLabel();
    void showConflictPanel(bool shown);
    TPublishPrompts prompts();
    QMessageBox::StandardButton ask(const QString& text, const QString& caption,
                                    QMessageBox::Icon icon, QMessageBox::StandardButtons buttons);
    void tell(const QString& text, const QString& caption, QMessageBox::Icon icon);
    // Applies a box's choice with a value, then shows its caption again.
    void applyBoxChoice(QComboBox* box, const std::function<QString(const QString&)>& script);

    TWeblogEditorHooks hooks_;
    TEditorPost post_;
    QString editorContent_;
    QString savedContent_;
    QString savedTitle_;
    bool categoriesChanged_ = false;
    int imageUploadType_ = 0;
    bool appendNowPlaying_ = false;
    bool loadContentOnReady_ = false;
    bool trackChanges_ = true;
    bool designReady_ = false;
    QStringList previewFiles_;
    // The pictures the user inserted from the disk: file address to local path.
    std::map<QString, QString> insertedPictures_;
    int shownView_ = 0;

    QLabel* accountPanel_ = nullptr;
    QLabel* conflictPanel_ = nullptr;
    QLineEdit* title_ = nullptr;
    QLabel* categoriesLabel_ = nullptr;
    QTabWidget* views_ = nullptr;
    QWebEngineView* design_ = nullptr;
    TEditorDesignPage* designPage_ = nullptr;
    QPlainTextEdit* code_ = nullptr;
    QWebEngineView* preview_ = nullptr;
    TEditorPreviewPage* previewPage_ = nullptr;
    QMenu* weblogsMenu_ = nullptr;
    QActionGroup* accountGroup_ = nullptr;
};

} // namespace brontle
