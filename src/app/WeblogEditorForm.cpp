/*
 * A main window for writing a weblog post: a title, the post's categories, and a body edited in
 * three tabbed views, which are a web-engine design page, the raw HTML and a preview.
 * editorContent_ is the shared copy of the body. A tab change takes the content out of the view
 * being left and puts it into the view shown, and content meant for the design page waits in
 * loadContentOnReady_ until the page has loaded. post_ collects the account, title, body,
 * categories and chosen pictures for SaveEditorPost and SendEditorPost, and hooks_ can replace
 * each dialog and outside source. The window deletes itself once closed, and closing first asks
 * about unsaved changes.
 */
#include "app/WeblogEditorForm.h"

#include "app/AboutText.h"
#include "app/NowPlaying.h"
#include "app/PageScheme.h"
#include "app/WeblogEditorPages.h"
#include "dialogs/BusyCursor.h"
#include "dialogs/DialogSupport.h"
#include "platform/BRPaths.h"
#include "weblog/BRWeblogAccount.h"
#include "weblog/BRWeblogAccounts.h"
#include "weblog/BRWeblogPost.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScreen>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWebEngineView>

#include <algorithm>

namespace brontle {

namespace {

// The fixed height of the account and conflict panels above the title row.
constexpr int kPanelHeight = 30;
// Account actions are named by row: blbWeblogAccountDownItem0, blbWeblogAccountDownItem1, and so
// on in the order ListWeblogAccounts returns them.
constexpr char kAccountItemPrefix[] = "blbWeblogAccountDownItem";

// The names become one caption, so {"News", "Linux"} gives "News, Linux" and an empty list gives
// an empty string.
QString JoinNames(const std::vector<std::string>& names) {
    QStringList list;
    for (const std::string& name : names)
        list << ToQ(name);
    return list.join(QStringLiteral(", "));
}

// The formatting commands without a value: caption and page command.
struct TFormattingCommand {
    const char* caption;
    const char* command;
};
// Each caption becomes a Formatting bar button that runs its command on the design page through
// ExecCommandScript.
constexpr TFormattingCommand kFormattingCommands[] = {
    {"Bold", "Bold"},
    {"Italic", "Italic"},
    {"Underline", "Underline"},
    {"Strikethrough", "StrikeThrough"},
    {"Plain", "RemoveFormat"},
    {"Superscript", "Superscript"},
    {"Subscript", "Subscript"},
    {"Align Left", "JustifyLeft"},
    {"Align Centre", "JustifyCenter"},
    {"Align Right", "JustifyRight"},
    {"Bulleted List", "InsertUnorderedList"},
    {"Numbered List", "InsertOrderedList"},
    {"Decrease Indent", "Outdent"},
    {"Increase Indent", "Indent"},
    {"Horizontal Rule", "InsertHorizontalRule"},
};

// Commands the page carries out with a question of its own.
constexpr TFormattingCommand kPageDialogCommands[] = {
    {"Foreground Colour", "wysiwygForeColor"},
    {"Background Colour", "wysiwygBackColor"},
    {"Insert Symbol", "wysiwygInsertSymbol"},
    {"Insert Hyperlink", "wysiwygCreateLink"},
};

// The largest picture the preview shows inline.
constexpr qint64 kMaxPreviewPictureBytes = 32 * 1024 * 1024;

// A picture file as a data: address; empty when it cannot be read.
QString DataAddressOfFile(const QString& path) {
    // The size is checked first, so a file over 32 MiB is never read; a missing file reports size
    // 0 and then fails to open.
    QFile file(path);
    if (file.size() > kMaxPreviewPictureBytes || !file.open(QIODevice::ReadOnly))
        return {};
    // The type comes from the extension alone, so "photo.png" gives "data:image/png;base64,...";
    // the database is built once and kept for later calls.
    static const QMimeDatabase types;
    const QString type = types.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
    return QStringLiteral("data:") + type + QStringLiteral(";base64,") +
           QString::fromLatin1(file.readAll().toBase64());
}

} // namespace

// The order matters. The body's widgets must exist before the menus and bars, whose actions use
// preview_ and designPage_, and buildMenus must run before fillAccounts, which fills weblogsMenu_
// and accountGroup_. The design page starts loading last, and any content given before it finishes
// waits for onDesignLoaded.
TWeblogEditorForm::TWeblogEditorForm(TWeblogEditorHooks hooks) : hooks_(std::move(hooks)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("WeblogEditorForm"));
    setWindowTitle(QStringLiteral("Weblog Item"));
    resize(800, 600);
    // Runs after resize, so the 800x600 size is the one fitted to the screen.
    placeOnScreen();
    buildBody();
    buildMenus();
    buildFormattingBar();
    buildFontsBar();
    fillAccounts();
    showConflictPanel(false);
    // fillAccounts only checks the default account's action, so the panel stays hidden until
    // selectAccount names an account.
    accountPanel_->hide();
    views_->setCurrentIndex(static_cast<int>(TView::Design));
    design_->setUrl(EditorPageUrl());
}

// Shrinks wanted to fit, then centres it if it still sticks out. For example, 800x600 at
// (1500,900) on an available 1920x1040 at (0,0) is not contained, so it is centred at (560,220).
// An empty available area returns wanted unchanged.
QRect FittedWindowGeometry(const QRect& wanted, const QRect& available) {
    if (available.isEmpty())
        return wanted;
    QRect fitted(wanted.topLeft(), wanted.size().boundedTo(available.size()));
    if (available.contains(fitted))
        return fitted;
    fitted.moveCenter(available.center());
    // Centring an area of odd size may leave it a pixel out.
    fitted.moveLeft(std::max(fitted.left(), available.left()));
    fitted.moveTop(std::max(fitted.top(), available.top()));
    return fitted;
}

void TWeblogEditorForm::placeOnScreen() {
    // The window the user opened the editor from, else the screen under the pointer.
    QScreen* screen = nullptr;
    // Another active window is needed; the editor's own screen is no guide to where it was opened
    // from.
    if (QWidget* from = QApplication::activeWindow(); from && from != this)
        screen = from->screen();
    if (!screen)
        screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // geometry() still holds the constructor's 800x600 at its default position.
    setGeometry(FittedWindowGeometry(geometry(), screen->availableGeometry()));
}

void TWeblogEditorForm::openNewEditor() {
    // The new window shares these hooks and deletes itself when closed, so nothing here has to
    // keep it.
    auto* editor = new TWeblogEditorForm(hooks_);
    editor->show();
    editor->raise();
    editor->activateWindow();
}

TWeblogEditorForm::~TWeblogEditorForm() {
    // previewFiles_ holds only files this window wrote, so only those are removed.
    for (const QString& file : previewFiles_)
        QFile::remove(file);
}

// --- Layout --------------------------------------------------------------------------------------

void TWeblogEditorForm::buildBody() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);

    accountPanel_ = new QLabel(central);
    accountPanel_->setObjectName(QStringLiteral("pnlAccount"));
    accountPanel_->setFixedHeight(kPanelHeight);
    layout->addWidget(accountPanel_);

    // The link's target is ignored: any click on the link runs resolveConflict.
    conflictPanel_ = new QLabel(
        QStringLiteral("<a href=\"#resolve\">This item is in conflict. Click here to resolve.</a>"),
        central);
    conflictPanel_->setObjectName(QStringLiteral("llConflict"));
    conflictPanel_->setFixedHeight(kPanelHeight);
    conflictPanel_->setTextFormat(Qt::RichText);
    connect(conflictPanel_, &QLabel::linkActivated, this, [this] { resolveConflict(); });
    layout->addWidget(conflictPanel_);

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(new QLabel(QStringLiteral("Title:"), central));
    title_ = new QLineEdit(central);
    title_->setObjectName(QStringLiteral("txtTitle"));
    // The window title follows the post title as it is typed, and the messages from
    // runDesignScript and the error prompt use windowTitle() as their caption.
    connect(title_, &QLineEdit::textChanged, this,
            [this](const QString& text) { setWindowTitle(text); });
    titleRow->addWidget(title_, 1);
    auto* categories = new QPushButton(QStringLiteral("Categories..."), central);
    categories->setObjectName(QStringLiteral("btnCategories"));
    connect(categories, &QPushButton::clicked, this, [this] { chooseCategories(); });
    titleRow->addWidget(categories);
    categoriesLabel_ = new QLabel(central);
    categoriesLabel_->setObjectName(QStringLiteral("lblCategories"));
    titleRow->addWidget(categoriesLabel_, 1);
    layout->addLayout(titleRow);

    views_ = new QTabWidget(central);
    views_->setObjectName(QStringLiteral("pcEditors"));
    design_ = new QWebEngineView(views_);
    // The page is owned by its view; when the askText hook is set, it is given to the page.
    designPage_ = new TEditorDesignPage(design_);
    if (hooks_.askText)
        designPage_->askText = hooks_.askText;
    design_->setPage(designPage_);
    // Each successful load runs onDesignLoaded, which marks the page ready and delivers any
    // content that is waiting.
    connect(design_, &QWebEngineView::loadFinished, this, &TWeblogEditorForm::onDesignLoaded);
    code_ = new QPlainTextEdit(views_);
    code_->setObjectName(QStringLiteral("memCode"));
    preview_ = new QWebEngineView(views_);
    previewPage_ = new TEditorPreviewPage(preview_);
    preview_->setPage(previewPage_);
    // previewShown is emitted after every preview load, whether it succeeded or not.
    connect(preview_, &QWebEngineView::loadFinished, this, [this](bool) { emit previewShown(); });
    // The tab order has to match TView's values, because currentView casts the tab index straight
    // to TView.
    views_->addTab(design_, QStringLiteral("Design"));
    views_->addTab(code_, QStringLiteral("Code"));
    views_->addTab(preview_, QStringLiteral("Preview"));
    connect(views_, &QTabWidget::currentChanged, this, &TWeblogEditorForm::onViewChanged);
    layout->addWidget(views_, 1);
    setCentralWidget(central);
}

void TWeblogEditorForm::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("&New Weblog Item..."), this, [this] { openNewEditor(); })
        ->setObjectName(QStringLiteral("mnuFileNew"));
    QAction* saveAction = file->addAction(QStringLiteral("&Save"), this, [this] { save(); });
    saveAction->setObjectName(QStringLiteral("mnuFileSave"));
    saveAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    // Close goes through closeEvent, which asks about unsaved changes.
    file->addAction(QStringLiteral("&Close"), this, &QWidget::close);

    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    tools->addAction(QStringLiteral("P&ost"), this, [this] { post(); })
        ->setObjectName(QStringLiteral("mnuToolsPost"));

    weblogsMenu_ = menuBar()->addMenu(QStringLiteral("&Weblogs"));
    // Exclusive, so checking one account unchecks the rest; fillAccounts adds the actions to the
    // Weblogs menu later.
    accountGroup_ = new QActionGroup(this);
    accountGroup_->setExclusive(true);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->addAction(QStringLiteral("Brontle Reader &Help"), this,
                    [this] { OpenHelpTopic("posting", this); })
        ->setObjectName(QStringLiteral("mnuHelpHelp"));
    help->addAction(QStringLiteral("&About"), this,
                    [this] {
                        if (hooks_.showAbout)
                            hooks_.showAbout();
                        else
                            QMessageBox::about(this, QStringLiteral("About Brontle Reader"),
                                               AboutText());
                    })
        ->setObjectName(QStringLiteral("mnuHelpAbout"));

    QToolBar* standard = addToolBar(QStringLiteral("Standard"));
    standard->setObjectName(QStringLiteral("Standard"));
    standard->addAction(QStringLiteral("&Publish"), this, [this] { publish(); })
        ->setObjectName(QStringLiteral("mnuStandardPublish"));

    QToolBar* browser = addToolBar(QStringLiteral("Browser"));
    browser->setObjectName(QStringLiteral("Browser"));
    // The browser bar acts on the preview view only.
    browser->addAction(QStringLiteral("Back"), preview_, &QWebEngineView::back);
    browser->addAction(QStringLiteral("Forward"), preview_, &QWebEngineView::forward);
    browser->addAction(QStringLiteral("Stop"), preview_, &QWebEngineView::stop);
    browser->addAction(QStringLiteral("Refresh"), preview_, &QWebEngineView::reload);
}

void TWeblogEditorForm::buildFormattingBar() {
    // The break puts the Formatting bar on its own row below the Standard and Browser bars.
    addToolBarBreak();
    QToolBar* bar = addToolBar(QStringLiteral("Formatting"));
    bar->setObjectName(QStringLiteral("Formatting"));
    for (const TFormattingCommand& entry : kFormattingCommands) {
        // The command is copied into the lambda, so each button runs its own command.
        const QString command = QLatin1String(entry.command);
        bar->addAction(QLatin1String(entry.caption), this,
                       [this, command] { runDesignScript(ExecCommandScript(command)); });
    }
    for (const TFormattingCommand& entry : kPageDialogCommands) {
        const QString function = QLatin1String(entry.command);
        const QString caption = QLatin1String(entry.caption);
        bar->addAction(caption, this,
                       [this, function, caption] {
                           // The page gets the button's caption before the script that opens the
                           // page's own question runs.
                           designPage_->setPromptCaption(caption);
                           runDesignScript(PageDialogScript(function));
                       })
            ->setObjectName(QStringLiteral("mnuFormatting") + function);
    }
    bar->addAction(QStringLiteral("Table of Contents"), this,
                   [this] { runDesignScript(InsertTableOfContentsScript()); });
    bar->addAction(QStringLiteral("Paste Text Without Formatting"), this,
                   [this] { runDesignScript(PasteTextScript()); });
    bar->addAction(QStringLiteral("Remove Office Formatting"), this,
                   [this] { runDesignScript(RemoveOfficeFormattingScript()); });
    bar->addAction(QStringLiteral("Insert Image"), this, [this] { insertPicture(); })
        ->setObjectName(QStringLiteral("mnuFormattingInsertImage"));
    bar->addAction(QStringLiteral("Insert 'Now Playing'"), this, [this] { insertNowPlaying(); })
        ->setObjectName(QStringLiteral("mnuFormattingNowPlaying"));
}

void TWeblogEditorForm::buildFontsBar() {
    QToolBar* bar = addToolBar(QStringLiteral("Fonts"));
    bar->setObjectName(QStringLiteral("Fonts"));
    // Each box's first entry is its caption, not a choice; applyBoxChoice relies on that.
    auto makeBox = [&](const QString& name, const QString& caption, const QStringList& entries) {
        auto* box = new QComboBox(bar);
        box->setObjectName(name);
        box->addItem(caption);
        box->addItems(entries);
        bar->addWidget(box);
        return box;
    };
    QComboBox* fonts =
        makeBox(QStringLiteral("bicFontName"), QStringLiteral("Font"), QFontDatabase::families());
    QComboBox* sizes =
        makeBox(QStringLiteral("bicFontSize"), QStringLiteral("Size"), FontSizeNames());
    QComboBox* styles =
        makeBox(QStringLiteral("bicStyle"), QStringLiteral("Style"), ParagraphStyleNames());
    // Index 0 is the box's caption; every real entry, the first and the last included, applies.
    connect(fonts, &QComboBox::activated, this, [this, fonts] {
        applyBoxChoice(fonts, [](const QString& v) {
            return ExecCommandWithValueScript(QStringLiteral("fontname"), v);
        });
    });
    connect(sizes, &QComboBox::activated, this, [this, sizes] {
        applyBoxChoice(sizes, [](const QString& v) {
            return ExecCommandWithValueScript(QStringLiteral("fontsize"), v);
        });
    });
    connect(styles, &QComboBox::activated, this, [this, styles] {
        applyBoxChoice(styles, [](const QString& v) { return SetParagraphStyleScript(v); });
    });
}

void TWeblogEditorForm::applyBoxChoice(QComboBox* box,
                                       const std::function<QString(const QString&)>& script) {
    // Picking entry 3 of the font box runs fontname with that family, while index 0 runs nothing;
    // either way the box then shows its caption again.
    if (box->currentIndex() > 0)
        runDesignScript(script(box->currentText()));
    box->setCurrentIndex(0);
}

void TWeblogEditorForm::fillAccounts() {
    int row = 0;
    for (const TWeblogAccountRow& account : ListWeblogAccounts()) {
        // A title the user edited takes the place of the weblog's own title.
        const std::string& title =
            account.userEditedTitle.empty() ? account.title : account.userEditedTitle;
        QString caption = ToQ(title);
        // Ampersands are doubled so that the menu shows them instead of reading them as mnemonics;
        // selectAccount undoes this for the panel.
        caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* action = weblogsMenu_->addAction(caption);
        action->setObjectName(QLatin1String(kAccountItemPrefix) + QString::number(row++));
        action->setCheckable(true);
        action->setData(account.id);
        accountGroup_->addAction(action);
        // If several accounts are marked default, the last one wins: each checks its action and
        // sets post_.accountId in turn.
        if (account.defaultAccount) {
            action->setChecked(true);
            post_.accountId = account.id;
        }
        // Choosing the account the post already goes to still names it in the panel.
        connect(action, &QAction::triggered, this,
                [this, action] { selectAccount(action->data().toInt()); });
    }
}

// --- Accounts and posts
// ---------------------------------------------------------------------------

void TWeblogEditorForm::selectAccount(int accountId) {
    // The account's settings are loaded even when it is already selected; a failed load keeps the
    // earlier settings.
    if (auto account = LoadWeblogAccount(accountId)) {
        appendNowPlaying_ = account->appendCurrentlyListeningTemplate;
        imageUploadType_ = account->imageUploadType;
    }
    // The panel's own state, not its window's: a window not shown yet still names the account.
    if (accountId == post_.accountId && !accountPanel_->isHidden()) {
        for (QAction* action : accountGroup_->actions())
            action->setChecked(action->data().toInt() == accountId);
        return;
    }
    post_.accountId = accountId;
    QString caption;
    for (QAction* action : accountGroup_->actions()) {
        const bool chosen = action->data().toInt() == accountId;
        action->setChecked(chosen);
        if (chosen)
            caption = action->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
    }
    accountPanel_->setText(QLatin1String(kPostedToPrefix) + caption);
    accountPanel_->show();
}

bool TWeblogEditorForm::openPost(int itemId) {
    // An id with no stored post leaves the window unchanged and returns false.
    auto stored = LoadWeblogPost(itemId);
    if (!stored)
        return false;
    post_.postItemId = itemId;
    // The stored feedId chooses the account, and the account's Now Playing setting is loaded with
    // it. Because content is waiting, onDesignLoaded takes the content branch and appends no
    // track.
    selectAccount(stored->feedId);
    post_.serverPostId = stored->serverPostId;
    editorContent_ = ToQ(stored->description);
    title_->setText(ToQ(stored->title));
    post_.categories = stored->categories;
    post_.categoryIds = stored->categoryIds;
    // These copies are what closeEvent compares against, so an opened post that is not edited
    // closes without a question.
    savedContent_ = editorContent_;
    savedTitle_ = title_->text();
    refreshCategoriesLabel();
    categoriesChanged_ = false;
    showConflictPanel(stored->isConflict);
    // The body enters the views once the design page is ready; if the page is already ready,
    // onDesignLoaded runs now to deliver it.
    loadContentOnReady_ = true;
    weblogsMenu_->setEnabled(false); // a stored post keeps its account
    if (designReady_)
        onDesignLoaded(true);
    return true;
}

void TWeblogEditorForm::setInitialContent(const QString& content) {
    editorContent_ = content;
    loadContentOnReady_ = true;
    if (designReady_)
        onDesignLoaded(true);
}

// --- The views
// ------------------------------------------------------------------------------------

void TWeblogEditorForm::onDesignLoaded(bool ok) {
    // A failed load changes nothing, and any content still waits.
    if (!ok)
        return;
    designReady_ = true;
    if (loadContentOnReady_) {
        loadContentOnReady_ = false;
        // If the user changed tabs before the page loaded, the waiting content goes to the tab now
        // shown.
        if (currentView() == TView::Design)
            setDesignContent(editorContent_);
        else
            putContentInto(currentView());
    } else if (appendNowPlaying_) {
        // Now Playing is appended once, and only when no content was waiting.
        appendNowPlaying_ = false;
        insertNowPlaying();
    }
    emit designLoaded();
}

TWeblogEditorForm::TView TWeblogEditorForm::currentView() const {
    return static_cast<TView>(views_->currentIndex());
}

void TWeblogEditorForm::showView(TView view) {
    views_->setCurrentIndex(static_cast<int>(view));
}

void TWeblogEditorForm::onViewChanged(int index) {
    // currentChanged reports only the new index, so shownView_ keeps the tab being left, and its
    // content is read back before the new tab is filled. Preview has nothing to take back.
    takeContentFrom(static_cast<TView>(shownView_));
    shownView_ = index;
    putContentInto(static_cast<TView>(index));
}

void TWeblogEditorForm::takeContentFrom(TView view) {
    if (view == TView::Design) {
        // A failed read keeps the last editorContent_, so the body is not wiped when the page
        // cannot be read.
        if (std::optional<QString> content = readDesignContent())
            editorContent_ = *content;
    } else if (view == TView::Code) {
        editorContent_ = code_->toPlainText();
    }
}

void TWeblogEditorForm::putContentInto(TView view) {
    switch (view) {
    case TView::Design:
        setDesignContent(editorContent_);
        break;
    case TView::Code:
        code_->setPlainText(editorContent_);
        break;
    case TView::Preview:
        showPreview();
        break;
    }
}

// Reads the shown view first, so edits not yet moved by a tab change are included; in Preview,
// editorContent_ is returned as it is.
QString TWeblogEditorForm::currentContent() {
    takeContentFrom(currentView());
    return editorContent_;
}

bool TWeblogEditorForm::runDesignScript(const QString& script) {
    // Each script waits for its result. A page that has not loaded counts as a failure and is
    // reported rather than queued.
    if (!designReady_ || !RunScriptAndWait(designPage_, script)) {
        tell(QLatin1String(kScriptFailed), windowTitle(), QMessageBox::Critical);
        return false;
    }
    return true;
}

bool TWeblogEditorForm::setDesignContent(const QString& content) {
    // Every caller passes editorContent_, which onDesignLoaded sends later; true here only means
    // the content was deferred.
    if (!designReady_) {
        // Taken when the page has loaded.
        loadContentOnReady_ = true;
        return true;
    }
    return runDesignScript(SetContentScript(content));
}

std::optional<QString> TWeblogEditorForm::readDesignContent() {
    // Before the page loads, any content waiting to go in counts as its content; with nothing
    // waiting there is nothing to read.
    if (!designReady_)
        return loadContentOnReady_ ? std::optional<QString>(editorContent_) : std::nullopt;
    std::optional<QVariant> value = RunScriptAndWait(designPage_, ReadContentScript());
    if (!value) {
        tell(QLatin1String(kScriptFailed), windowTitle(), QMessageBox::Critical);
        return std::nullopt;
    }
    return value->toString();
}

void TWeblogEditorForm::showPreview() {
    // A name of the preview's own in the temporary folder: the reading pane's page files are
    // numbers there, and must not be overwritten.
    const QString folder = QString::fromStdString(GetTempFolder());
    QString file;
    // Numbers below 5000 are tried until a name is free or is one this window wrote before, and
    // that file is then overwritten.
    do {
        file = QDir(folder).filePath(
            QStringLiteral("preview%1.html").arg(QRandomGenerator::global()->bounded(5000)));
    } while (QFile::exists(file) && !previewFiles_.contains(file));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        tell(out.errorString(), windowTitle(), QMessageBox::Critical);
        return;
    }
    // Written as UTF-8, with the pictures the user inserted placed inline as data: addresses.
    out.write(PreviewPage(withInsertedPicturesInline(editorContent_)).toUtf8());
    out.close();
    if (!previewFiles_.contains(file))
        previewFiles_ << file;
    // From the program's scheme, as the reading pane's pages: the preview reads no local file.
    const QUrl address = PageAddressOfFile(file);
    // The page is allowed this one address before it is loaded.
    previewPage_->allowFile(address);
    preview_->setUrl(address);
}

QString TWeblogEditorForm::withInsertedPicturesInline(QString body) const {
    // The preview has no access to the disk either: the pictures the user inserted go in whole.
    for (const auto& [fileAddress, path] : insertedPictures_) {
        // An unreadable or oversized picture keeps its file: address.
        const QString inline_ = DataAddressOfFile(path);
        if (inline_.isEmpty())
            continue;
        // The address can appear as written or HTML-escaped, in double or single quotes; all four
        // src= forms are replaced.
        for (const QString& written : {fileAddress, fileAddress.toHtmlEscaped()})
            for (const QChar quote : {QLatin1Char('"'), QLatin1Char('\'')})
                body.replace(QStringLiteral("src=") + quote + written + quote,
                             QStringLiteral("src=") + quote + inline_ + quote);
    }
    return body;
}

// --- Commands
// -------------------------------------------------------------------------------------

void TWeblogEditorForm::insertPicture() {
    QString address;
    QString localPath;
    if (imageUploadType_ == iutMetaWeblog || imageUploadType_ == iutFtp) {
        const QString path =
            hooks_.chooseLocalPicture
                ? hooks_.chooseLocalPicture()
                : QFileDialog::getOpenFileName(this, QStringLiteral("Insert Image"), QString(),
                                               QStringLiteral("Pictures (*.png *.gif *.jpg "
                                                              "*.jpeg *.bmp *.ico *.webp "
                                                              "*.svg *.pcx *.ani *.emf "
                                                              "*.wmf)"));
        // Kept as a file: address until the post is sent; the upload replaces it then.
        if (!path.isEmpty()) {
            localPath = QFileInfo(path).absoluteFilePath();
            address = QUrl::fromLocalFile(localPath).toString(QUrl::FullyEncoded);
        }
    } else if (hooks_.askPictureAddress) {
        address = hooks_.askPictureAddress();
    } else {
        bool ok = false;
        address = QInputDialog::getText(this, QStringLiteral("Insert Image"),
                                        QStringLiteral("Image URL:"), QLineEdit::Normal,
                                        QStringLiteral("http://"), &ok);
        // A cancelled dialog counts as no address, even if some text was typed.
        if (!ok)
            address.clear();
    }
    if (address.isEmpty())
        return;
    // Pictures always go in through the design page. Switching to it first moves the content out
    // of the view the user leaves.
    if (currentView() != TView::Design)
        showView(TView::Design);
    if (localPath.isEmpty()) {
        runDesignScript(ExecCommandWithValueScript(QStringLiteral("InsertImage"), address));
        return;
    }
    // The user chose this file: it is uploaded with the post without a question, and the
    // design page shows it through the program's scheme.
    if (!runDesignScript(InsertPictureScript(
            address, PictureAddressOfChosenFile(localPath).toString(QUrl::FullyEncoded))))
        return;
    // Recorded only after the script succeeded; insertedPictures_ maps the file: address to its
    // path for the preview.
    post_.chosenPictures.insert(FromQ(localPath));
    insertedPictures_[address] = localPath;
}

void TWeblogEditorForm::insertNowPlaying() {
    const std::optional<TNowPlayingTrack> track =
        hooks_.nowPlaying ? hooks_.nowPlaying() : CurrentTrack(QDBusConnection::sessionBus());
    if (!track || track->empty())
        return; // nothing playing: the post stays as it is
    QString expanded;
    // With no loadable account the text to append is empty, but the view is still refilled.
    if (auto account = LoadWeblogAccount(post_.accountId))
        expanded = ExpandNowPlayingTemplate(ToQ(account->currentlyListeningTemplate), *track);
    // currentContent first pulls in the shown view's text, so the track goes after the latest
    // body, and the view is then refilled.
    editorContent_ = currentContent() + expanded;
    putContentInto(currentView());
}

void TWeblogEditorForm::chooseCategories() {
    // The post's current ids and names give the starting checks; both are replaced only when the
    // dialog is accepted.
    TCategorySelection chosen{post_.categoryIds, post_.categories};
    const bool accepted = hooks_.chooseCategories
                              ? hooks_.chooseCategories(post_.accountId, chosen)
                              : ShowCategoriesDialog(this, post_.accountId, chosen);
    if (!accepted)
        return;
    post_.categoryIds = chosen.ids;
    post_.categories = chosen.names;
    const QString before = categoriesLabel_->text();
    refreshCategoriesLabel();
    // Change is judged by the joined names, so a different choice whose names are the same does
    // not count as a change.
    if (categoriesLabel_->text() != before)
        categoriesChanged_ = true;
}

void TWeblogEditorForm::refreshCategoriesLabel() {
    categoriesLabel_->setText(JoinNames(post_.categories));
}

QString TWeblogEditorForm::categoriesText() const {
    return categoriesLabel_->text();
}

void TWeblogEditorForm::resolveConflict() {
    // -1 marks a post that is not stored yet; with no stored item or no hook there is nothing to
    // resolve.
    if (post_.postItemId == -1 || !hooks_.resolveConflict)
        return;
    if (hooks_.resolveConflict(post_.postItemId)) {
        // Tracking is turned off so the close after a resolved conflict asks nothing.
        trackChanges_ = false;
        close();
    }
}

void TWeblogEditorForm::showConflictPanel(bool shown) {
    conflictPanel_->setVisible(shown);
}

bool TWeblogEditorForm::conflictShown() const {
    // isHidden rather than isVisible, so the panel's own state counts even while the window is not
    // shown.
    return !conflictPanel_->isHidden();
}

QString TWeblogEditorForm::accountPanelText() const {
    // Empty while the panel is hidden, that is, before any account has been selected.
    return accountPanel_->isHidden() ? QString() : accountPanel_->text();
}

QStringList TWeblogEditorForm::accountCaptions() const {
    QStringList captions;
    for (QAction* action : accountGroup_->actions())
        captions << action->text();
    return captions;
}

bool TWeblogEditorForm::accountsMenuEnabled() const {
    return weblogsMenu_->isEnabled();
}

TPublishPrompts TWeblogEditorForm::prompts() {
    TPublishPrompts p;
    p.offlineAfterAsking = hooks_.offlineAfterAsking;
    // Overwriting needs OK; any other answer, including closing the box, is a refusal.
    p.confirmOverwrite = [this] {
        return ask(QLatin1String(kConflictQuestion), QLatin1String(kConflictCaption),
                   QMessageBox::Warning, QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
    p.inform = [this](const std::string& text, const std::string& caption) {
        tell(ToQ(text), ToQ(caption), QMessageBox::Information);
    };
    p.error = [this](const std::string& text) {
        tell(ToQ(text), windowTitle(), QMessageBox::Critical);
    };
    // The text reads: question, blank line, one path per line, blank line, upload note.
    p.allowOtherPictures = [this](const std::vector<std::string>& paths) {
        QString text = QLatin1String(kOtherPicturesQuestion) + QLatin1Char('\n');
        for (const std::string& path : paths)
            text += QLatin1Char('\n') + ToQ(path);
        text += QStringLiteral("\n\n") + QLatin1String(kOtherPicturesUpload);
        return ask(text, QLatin1String(kOtherPicturesCaption), QMessageBox::Warning,
                   QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    p.makeProxy = hooks_.makeProxy;
    return p;
}

bool TWeblogEditorForm::save() {
    post_.title = FromQ(title_->text());
    post_.body = FromQ(currentContent());
    // A failed save leaves the saved copies as they were, so closing still asks about the changes.
    if (!SaveEditorPost(post_, prompts()))
        return false;
    savedContent_ = ToQ(post_.body);
    savedTitle_ = ToQ(post_.title);
    categoriesChanged_ = false;
    return true;
}

void TWeblogEditorForm::post() {
    send(false);
}

void TWeblogEditorForm::publish() {
    send(true);
}

void TWeblogEditorForm::send(bool publishPost) {
    post_.title = FromQ(title_->text());
    post_.body = FromQ(currentContent());
    TSendResult result;
    {
        // The busy cursor lasts only for the send; it is gone before the window closes or shows
        // the conflict panel.
        TBusyCursor busy;
        result = SendEditorPost(post_, publishPost, prompts());
    }
    switch (result) {
    case TSendResult::Sent:
    case TSendResult::StoredLocally:
        // Sent or stored locally: tracking is turned off so the close does not offer to save.
        trackChanges_ = false;
        close();
        break;
    case TSendResult::Conflict:
        // A conflict keeps the window open with the resolve link shown.
        showConflictPanel(true);
        break;
    case TSendResult::NotSent:
        break;
    }
}

// --- Questions
// ------------------------------------------------------------------------------------

QMessageBox::StandardButton TWeblogEditorForm::ask(const QString& text, const QString& caption,
                                                   QMessageBox::Icon icon,
                                                   QMessageBox::StandardButtons buttons) {
    if (hooks_.ask)
        return hooks_.ask(text, caption, icon, buttons);
    QMessageBox box(icon, caption, text, buttons, this);
    box.setTextFormat(Qt::PlainText); // file names and server texts, never markup
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

void TWeblogEditorForm::tell(const QString& text, const QString& caption, QMessageBox::Icon icon) {
    if (hooks_.tell) {
        hooks_.tell(text, caption, icon);
        return;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText); // a server's fault is text, never markup
    box.exec();
}

// --- Closing
// --------------------------------------------------------------------------------------

void TWeblogEditorForm::closeEvent(QCloseEvent* event) {
    // Asks only while tracking is on, and only when the body, the title or the categories differ
    // from the last save or open.
    if (trackChanges_) {
        const QString content = currentContent();
        if (content != savedContent_ || title_->text() != savedTitle_ || categoriesChanged_) {
            switch (ask(QLatin1String(kSaveChangesQuestion), QLatin1String(kSaveChangesCaption),
                        QMessageBox::Question,
                        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel)) {
            case QMessageBox::Yes:
                // A failed save keeps the window open.
                if (!save()) {
                    event->ignore();
                    return;
                }
                break;
            case QMessageBox::No:
                break;
            // Cancel, or closing the question box, keeps the window open.
            default:
                event->ignore();
                return;
            }
        }
    }
    event->accept();
}

void TWeblogEditorForm::keyPressEvent(QKeyEvent* event) {
    // F1 opens the posting help; every other key goes to the main window's default handling.
    if (event->key() == Qt::Key_F1) {
        OpenHelpTopic("posting", this);
        return;
    }
    QMainWindow::keyPressEvent(event);
}

} // namespace brontle
