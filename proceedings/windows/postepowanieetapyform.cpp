/*
 * Builds and drives the window that shows one proceeding's stages and lets its current handler act
 * on them. SetFields runs loadStage, which reads a snapshot, fills the history, path and status
 * lists, picks an action mode and then runs the document type's script. Focusing a history row
 * drives the comment, the data pages, the file copies and most buttons. The script answers through
 * ExternalScriptAction, which hides options, presets their targets and sets the action levels the
 * button rules read. OK packs the choices into an ActionRequest for StageActions, which calls back
 * for the script and the window's own save. Stage and path changes mostly end in reload, file
 * changes in copiesChanged.
 */
#include "proceedings/windows/postepowanieetapyform.h"

#include "documents/core/typefields.h"
#include "documents/windows/datasheetservice.h"
#include "documents/windows/dokumentynowyform.h"
#include "documents/windows/dokumentywysylaniemailaform.h"
#include "documents/windows/plikiform.h"
#include "framework/datasets/datasettabs.h"
#include "framework/widgets/addfieldsgrid.h"
#include "framework/widgets/formrows.h"
#include "platform/db/connection.h"
#include "platform/system/dialogservice.h"
#include "documents/core/scriptcommands.h"
#include "proceedings/windows/edycjaetapuform.h"
#include "proceedings/windows/plikietapupostepowanianowyform.h"
#include "proceedings/windows/stagegrids.h"
#include "proceedings/windows/zadaniaform.h"
#include "shell/core/services/storedfiles.h"
#include "shell/core/services/usersession.h"
#include "shell/core/services/uservalues.h"
#include "shell/positions/rolesform.h"
#include "shell/core/translation/translation.h"
#include "shell/users/pickers.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QGridLayout>
#include <QHash>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace arvena::proceedings {

namespace {
const QString kTable = QStringLiteral("dokumenty");
const QString kPathRight = QStringLiteral("postepowanie_modyfikacja_szablonu");
const QString kFilesRight = QStringLiteral("postepowanie_pliki_dokumentu");
const QString kFieldsRight = QStringLiteral("dokument_dane_uzupelniajace");
// The user value holding the caption column's width: buildDataPages reads it and the destructor
// writes it.
const QString kFieldsWidth = QStringLiteral("proceeding_addfields");
const QString kCopiesTable = QStringLiteral("postepowania_etapy_pliki");
constexpr int kMinRowHeight = 23;
// The role under which the loaders put a record's id on the first cell of its row; Qt::UserRole +
// 1 stays clear of the roles Qt uses itself.
constexpr int kIdRole = Qt::UserRole + 1;

QString caption()
{
    return TranslateText(QStringLiteral("Postępowanie"));
}

// A question titled "Potwierdź", No the default.
bool confirmed(const QString &text)
{
    return DialogService::instance().question(TranslatePChar(text), TranslatePChar(QStringLiteral("Potwierdź")),
                                              DialogService::Yes | DialogService::No, DialogService::No)
           == DialogService::Yes;
}

// Gives -1 when nothing is focused. Callers use the number as an index into m_history, m_path or
// m_files, so each model has to be filled in the same order as its list.
int selectedRow(const QTableView *view)
{
    const QModelIndex i = view->currentIndex();
    return i.isValid() ? i.row() : -1;
}

// The option's colour and weight: green for passing on and closing, red for
// turning back, orange for an opinion, black for cancelling.
void styleOption(QRadioButton *option, int number)
{
    // The numbers are the action numbers of the radio buttons, 1 to 9. Action 7 is in neither list
    // and is not AskOpinion, so it stays black.
    static const QList<int> green{1, 2, 6, 8};
    static const QList<int> red{3, 4, 9};
    QString colour = QStringLiteral("black");
    if (green.contains(number))
        colour = QStringLiteral("rgb(0, 160, 0)");
    else if (red.contains(number))
        colour = QStringLiteral("red");
    else if (number == AskOpinion)
        colour = QStringLiteral("rgb(255, 128, 0)");
    // The three options that go to a freely chosen person are in normal weight, the others in
    // bold.
    const bool bold = number != AcceptToPerson && number != RejectToPerson && number != AskOpinion;
    option->setStyleSheet(QStringLiteral("QRadioButton { color: %1; font-weight: %2; }")
                              .arg(colour, bold ? QStringLiteral("bold") : QStringLiteral("normal")));
}
} // namespace

// The document type's script as the actions see it.
class TPostepowanieEtapyForm::Script : public ScriptEvents {
public:
    explicit Script(TPostepowanieEtapyForm &form) : m_form(form) {}
    // Runs the type's script for the current stage with the given action number and no file, row
    // or dataset. The text returned is what the script has to say; an empty one means it had
    // nothing against the step.
    QString run(const QString &event, int action) override
    {
        const auto &c = m_form.CurrentStage;
        return m_form.AdditionalFieldsRunScript(event, c.SystemName, c.Kind, c.StageId, action, true,
                                                m_form.IsAddFieldsEdited, {}, {}, {}, {}, 0);
    }
    int preset(int action) const override
    {
        // The person or stage the script fixed for an action by CHANGEACTION, 0 when it fixed
        // none. The slots begin at action 2, so action 4 reads Dekretacje[2]; actions outside the
        // range have no slot and must not reach the array.
        return action >= AcceptToPerson && action <= AskOpinion ? m_form.Dekretacje[size_t(action - 2)] : 0;
    }

private:
    // Not owned. Both places that make a Script do so as a short-lived local object of the form's
    // own method, so the form outlives it.
    TPostepowanieEtapyForm &m_form;
};

// Builds the controls only. No record is known yet: SetId and then SetFields must follow before
// the window shows anything of a proceeding.
TPostepowanieEtapyForm::TPostepowanieEtapyForm(fw::FrameworkContext &ctx, QWidget *owner)
    : fw::TFormClassForm(ctx, owner)
{
    setObjectName(QStringLiteral("PostepowanieEtapyForm"));
    PreloadAdditionalFields = false; // the stage's handler gets them with the type's script
    setWindowTitle(caption());
    PC->tabBar()->hide();
    LeftPanel->hide(); // no data import here
    auto *layout = new QGridLayout(firstPage());
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(buildCommentArea(), 0, 0);
    layout->addWidget(buildPathArea(), 0, 1);
    layout->addWidget(buildFilesArea(), 1, 0);
    layout->addWidget(buildActionPanel(), 1, 1);
    layout->setColumnStretch(0, 1);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(0, 66);
    layout->setRowStretch(1, 34);
    // Four fifths of the screen's free area: 1920 by 1040 gives 1536 by 832. Without a primary
    // screen the size is left to Qt.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSize area = screen->availableSize();
        resize(int(std::lround(area.width() * 0.8)), int(std::lround(area.height() * 0.8)));
    }
    // The two pickers are kept as replaceable functions. addPathStages calls them and takes an
    // unset one for nothing picked.
    PickUsers = [this] { return users::pickUsers(context(), this); };
    PickPosition = [this] { return TRolesForm::ChooseRole(context(), this, 0, false); };
}

TPostepowanieEtapyForm::~TPostepowanieEtapyForm()
{
    // The captions' width of the additional fields is the user's to keep.
    const int width = AddFields->columnWidth(0);
    // m_shownFieldsWidth is the width the window itself applied last, so an equal width means the
    // user did not move the column. Without this test a narrowing done for a small window would
    // replace the width the user had chosen.
    if (width == m_shownFieldsWidth)
        return;
    // An exception leaving a destructor would end the program, so a failed save stops here.
    try {
        context().userValues().SetUserVar(context().userId(), kFieldsWidth, QString::number(width));
    } catch (const std::exception &) {
        // A width not kept is no reason to trouble the user.
    }
}

QWidget *TPostepowanieEtapyForm::buildCommentArea()
{
    auto *frame = new QFrame(firstPage());
    frame->setFrameShape(QFrame::StyledPanel);
    auto *box = new QVBoxLayout(frame);
    CommentsAndDataPageControl = new QTabWidget(frame);
    CommentsAndDataPageControl->setObjectName(QStringLiteral("CommentsAndDataPageControl"));
    KomentarzMemo = new QPlainTextEdit(CommentsAndDataPageControl);
    KomentarzMemo->setObjectName(QStringLiteral("KomentarzMemo"));
    CommentsAndDataPageControl->addTab(KomentarzMemo, TranslateText(QStringLiteral("Komentarz")));
    // Shares the box with the tab pages. EtapyViewFocusedRecordChanged shows one of the two and
    // hides the other.
    BrakPodgladuLabel = new QLabel(TranslateText(QStringLiteral("Brak podglądu etapu aktywnego")), frame);
    BrakPodgladuLabel->setObjectName(QStringLiteral("BrakPodgladuLabel"));
    BrakPodgladuLabel->setAlignment(Qt::AlignCenter);
    buildDataPages();
    box->addWidget(CommentsAndDataPageControl);
    box->addWidget(BrakPodgladuLabel);
    // Only typing may count as an edit. The window sets the memo read-only before it puts a text
    // in, so this handler lets its own changes pass.
    connect(KomentarzMemo, &QPlainTextEdit::textChanged, this, [this] {
        if (KomentarzMemo->isReadOnly())
            return;
        // The typed text is kept apart from the memo, because the memo shows other stages'
        // comments when another history row is focused. At most 2000 characters are kept.
        m_comment = KomentarzMemo->toPlainText().left(2000);
        m_commentEdited = true;
    });
    return frame;
}

// "Dane uzupełniające" and "Zbiory danych" of the current stage, beside the comment.
QWidget *TPostepowanieEtapyForm::buildDataPages()
{
    DaneUzupelniajaceTab = new QWidget(CommentsAndDataPageControl);
    DaneUzupelniajaceTab->setObjectName(QStringLiteral("DaneUzupelniajaceTab"));
    AddFields = new fw::AddFieldsGrid(DaneUzupelniajaceTab);
    AddFields->setObjectName(QStringLiteral("AddFields"));
    (new QVBoxLayout(DaneUzupelniajaceTab))->addWidget(AddFields);
    bool ok = false;
    // A stored text that is no number, zero or a negative number falls back to 370, the same width
    // a user with no stored value gets.
    const int width = context().userValues().GetUserVar(context().userId(), kFieldsWidth, QStringLiteral("370")).toInt(&ok);
    AddFields->setCaptionWidth(ok && width > 0 ? width : 370);
    // Read back from the grid, so the destructor later compares two widths taken the same way.
    m_shownFieldsWidth = AddFields->columnWidth(0);
    CommentsAndDataPageControl->addTab(DaneUzupelniajaceTab, TranslateText(QStringLiteral("Dane uzupełniające")));

    ZbioryDanychTab = new QWidget(CommentsAndDataPageControl);
    ZbioryDanychTab->setObjectName(QStringLiteral("ZbioryDanychTab"));
    Datasets = new fw::DatasetTabs(context(),
                                   {QStringLiteral("document_id"), QStringLiteral("proceeding_window"),
                                    QStringLiteral("proceedings_")},
                                   ZbioryDanychTab);
    (new QVBoxLayout(ZbioryDanychTab))->addWidget(Datasets);
    // A change in a dataset row goes to the script by way of ExecuteScript, which sorts out the
    // tables that concern it.
    connect(Datasets, &fw::DatasetTabs::rowChanged, this, &TPostepowanieEtapyForm::ExecuteScript);
    // The grid's events; an edit, or leaving a row, marks the data edited first.
    connect(AddFields, &fw::AddFieldsGrid::valueEdited, this,
            [this](const QString &row) { fieldsEvent(QStringLiteral("OnValueChange"), row, true); });
    connect(AddFields, &fw::AddFieldsGrid::rowLeft, this,
            [this](const QString &row) { fieldsEvent(QStringLiteral("OnChange"), row, true); });
    // Leaving the grid is reported without marking the data edited, unlike the two events above.
    connect(AddFields, &fw::AddFieldsGrid::focusLeft, this, [this] { fieldsEvent(QStringLiteral("OnExit"), {}, false); });
    // Entering the data page counts only once the window is shown: loading also switches pages,
    // and the script's OnEnter must not run for that.
    connect(CommentsAndDataPageControl, &QTabWidget::currentChanged, this, [this] {
        if (CommentsAndDataPageControl->currentWidget() != DaneUzupelniajaceTab || !FormShowed)
            return;
        AddFields->setFocus();
        fieldsEvent(QStringLiteral("OnEnter"), {}, false);
    });
    CommentsAndDataPageControl->addTab(ZbioryDanychTab, TranslateText(QStringLiteral("Zbiory danych")));
    // Both pages begin hidden; showDataPages brings them up when the focused row is the handler's
    // own stage. A tab has to be added before its visibility can be set, since the index comes
    // from indexOf.
    for (QWidget *page : {DaneUzupelniajaceTab, ZbioryDanychTab})
        CommentsAndDataPageControl->setTabVisible(CommentsAndDataPageControl->indexOf(page), false);
    return CommentsAndDataPageControl;
}

// The planned path lies above and the history below, in a splitter. Both models are given to their
// views here, before the selection signals are connected.
QWidget *TPostepowanieEtapyForm::buildPathArea()
{
    auto *split = new QSplitter(Qt::Vertical, firstPage());
    auto *pathPanel = new QWidget(split);
    // Kept so that the script can hide the whole path by DISABLEWINDOWCONTROL.
    m_pathPanel = pathPanel;
    auto *pathBox = new QVBoxLayout(pathPanel);
    pathBox->setContentsMargins(0, 0, 0, 0);
    SzablonCaption = new QLabel(pathPanel);
    SzablonCaption->setObjectName(QStringLiteral("SzablonCaption"));
    SzablonModel = new QStandardItemModel(this);
    // loadPath fills the cells in this order and formats some by number: columns 0 and 1 may be
    // bold and column 4 is not struck out. A moved column needs the same change there.
    setGridHeaders(SzablonModel, {QStringLiteral("Imię i nazwisko"), QStringLiteral("Stanowisko"),
                              QStringLiteral("Zastępca"), QStringLiteral("Nazwa etapu"), QStringLiteral("Akceptacja")});
    SzablonView = stageGrid(pathPanel, QStringLiteral("SzablonView"), SzablonModel, kMinRowHeight);
    auto *pathButtons = new QHBoxLayout;
    AddEtapBtn = new QPushButton(TranslateText(QStringLiteral("Dodaj etap")), pathPanel);
    AddEtapBtn->setObjectName(QStringLiteral("AddEtapBtn"));
    EditEtapBtn = new QPushButton(TranslateText(QStringLiteral("Edytuj etap")), pathPanel);
    EditEtapBtn->setObjectName(QStringLiteral("EditEtapBtn"));
    DeleteEtapBtn = new QPushButton(TranslateText(QStringLiteral("Usuń etap")), pathPanel);
    DeleteEtapBtn->setObjectName(QStringLiteral("DeleteEtapBtn"));
    UpBtn = fw::sideButton(pathPanel, QStringLiteral("UpBtn"), QStringLiteral("go-up"),
                           QStringLiteral("Przesuń etap do góry"));
    DownBtn = fw::sideButton(pathPanel, QStringLiteral("DownBtn"), QStringLiteral("go-down"),
                             QStringLiteral("Przesuń etap do dołu"));
    for (QWidget *w : {static_cast<QWidget *>(AddEtapBtn), static_cast<QWidget *>(EditEtapBtn),
                       static_cast<QWidget *>(DeleteEtapBtn), static_cast<QWidget *>(UpBtn),
                       static_cast<QWidget *>(DownBtn)})
        pathButtons->addWidget(w);
    pathButtons->addStretch();
    pathBox->addWidget(SzablonCaption);
    pathBox->addWidget(SzablonView);
    pathBox->addLayout(pathButtons);

    auto *historyPanel = new QWidget(split);
    auto *historyBox = new QVBoxLayout(historyPanel);
    historyBox->setContentsMargins(0, 0, 0, 0);
    EtapyCaption = new QLabel(historyPanel);
    EtapyCaption->setObjectName(QStringLiteral("EtapyCaption"));
    EtapyModel = new QStandardItemModel(this);
    // The order of the eight headings is the order in which loadHistory builds its cells.
    setGridHeaders(EtapyModel, {QStringLiteral("Początek etapu"), QStringLiteral("Imię i nazwisko"),
                            QStringLiteral("Dział"), QStringLiteral("Stanowisko"), QStringLiteral("Nazwa etapu"),
                            QStringLiteral("Status"), QStringLiteral("Akceptacja"), QStringLiteral("Komentarz")});
    EtapyView = stageGrid(historyPanel, QStringLiteral("EtapyView"), EtapyModel, kMinRowHeight);
    ZmienOsobeBtn = new QPushButton(TranslateText(QStringLiteral("Zmień osobę")), historyPanel);
    ZmienOsobeBtn->setObjectName(QStringLiteral("ZmienOsobeBtn"));
    ZmienOsobeBtn->setToolTip(TranslateText(QStringLiteral("Zmień osobę w bieżącym etapie")));
    auto *historyButtons = new QHBoxLayout;
    historyButtons->addWidget(ZmienOsobeBtn);
    historyButtons->addStretch();
    historyBox->addWidget(EtapyCaption);
    historyBox->addWidget(EtapyView);
    historyBox->addLayout(historyButtons);

    // Not attached to the button as its menu: AddEtapBtnClick decides whether there is a choice to
    // offer and opens it.
    AddEtapMenu = new QMenu(AddEtapBtn);
    AddEtapMenu->setObjectName(QStringLiteral("AddEtapMenu"));
    UsersItem = AddEtapMenu->addAction(TranslateText(QStringLiteral("Wybierz użytkownika...")));
    UsersItem->setObjectName(QStringLiteral("UsersItem"));
    RolesItem = AddEtapMenu->addAction(TranslateText(QStringLiteral("Wybierz stanowisko...")));
    RolesItem->setObjectName(QStringLiteral("RolesItem"));
    connect(AddEtapBtn, &QPushButton::clicked, this, &TPostepowanieEtapyForm::AddEtapBtnClick);
    connect(UsersItem, &QAction::triggered, this, &TPostepowanieEtapyForm::UsersItemClick);
    connect(RolesItem, &QAction::triggered, this, &TPostepowanieEtapyForm::RolesItemClick);
    connect(EditEtapBtn, &QPushButton::clicked, this, &TPostepowanieEtapyForm::EditEtapBtnClick);
    connect(DeleteEtapBtn, &QPushButton::clicked, this, &TPostepowanieEtapyForm::DeleteEtapBtnClick);
    connect(UpBtn, &QToolButton::clicked, this, &TPostepowanieEtapyForm::UpBtnClick);
    connect(DownBtn, &QToolButton::clicked, this, &TPostepowanieEtapyForm::DownBtnClick);
    connect(ZmienOsobeBtn, &QPushButton::clicked, this, &TPostepowanieEtapyForm::ZmienOsobeBtnClick);
    // A view gets a new selection model when its model is set, so this connection has to come
    // after the grid was given its model.
    connect(EtapyView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TPostepowanieEtapyForm::EtapyViewFocusedRecordChanged);
    connect(SzablonView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TPostepowanieEtapyForm::SzablonViewFocusedRecordChanged);
    // A double click arrives even when the button is disabled, so the button's state is asked
    // first and stands for all its conditions.
    connect(SzablonView, &QTableView::doubleClicked, this, [this] {
        if (EditEtapBtn->isEnabled())
            EditEtapBtnClick();
    });
    // The same for the history: a double click does no more than the button would.
    connect(EtapyView, &QTableView::doubleClicked, this, [this] {
        if (ZmienOsobeBtn->isEnabled())
            ZmienOsobeBtnClick();
    });
    return split;
}

QWidget *TPostepowanieEtapyForm::buildFilesArea()
{
    auto *panel = new QWidget(firstPage());
    m_filesPanel = panel;
    auto *box = new QVBoxLayout(panel);
    box->setContentsMargins(0, 0, 0, 0);
    PlikiCaption = new QLabel(TranslateText(QStringLiteral("Kopie plików danego etapu")), panel);
    PlikiCaption->setObjectName(QStringLiteral("PlikiCaption"));
    PlikiModel = new QStandardItemModel(this);
    // Four headings in the order loadFiles builds its cells.
    setGridHeaders(PlikiModel, {QStringLiteral("Nazwa"), QStringLiteral("Data dodania"), QStringLiteral("Dodane przez"),
                            QStringLiteral("Data modyfikacji")});
    PlikiView = stageGrid(panel, QStringLiteral("PlikiView"), PlikiModel, kMinRowHeight + 1);
    AddFileBtn = new QPushButton(TranslateText(QStringLiteral("Dodaj plik")), panel);
    AddFileBtn->setObjectName(QStringLiteral("AddFileBtn"));
    EditFileBtn = new QPushButton(TranslateText(QStringLiteral("Edytuj plik")), panel);
    EditFileBtn->setObjectName(QStringLiteral("EditFileBtn"));
    DeleteFileBtn = new QPushButton(TranslateText(QStringLiteral("Usuń plik")), panel);
    DeleteFileBtn->setObjectName(QStringLiteral("DeleteFileBtn"));
    CopyFileBtn = new QPushButton(TranslateText(QStringLiteral("Kopiuj plik")), panel);
    CopyFileBtn->setObjectName(QStringLiteral("CopyFileBtn"));
    CopyFileBtn->setToolTip(TranslateText(QStringLiteral("Kopiuj zaznaczony plik do bieżącego etapu")));
    CancelFileChangesBtn = new QPushButton(TranslateText(QStringLiteral("Przywróć")), panel);
    CancelFileChangesBtn->setObjectName(QStringLiteral("CancelFileChangesBtn"));
    CancelFileChangesBtn->setToolTip(TranslateText(QStringLiteral("Anuluj moje zmiany w plikach")));
    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {AddFileBtn, EditFileBtn, DeleteFileBtn, CopyFileBtn, CancelFileChangesBtn})
        buttons->addWidget(b);
    buttons->addStretch();
    box->addWidget(PlikiCaption);
    box->addWidget(PlikiView);
    box->addLayout(buttons);
    connect(AddFileBtn, &QPushButton::clicked, this, &TPostepowanieEtapyForm::AddFileBtnClick);
    connect(EditFileBtn, &QPushButton::clicked, this, &TPostepowanieEtapyForm::EditFileBtnClick);
    // Opening by double click follows the edit button's state, which may also allow a mere look at
    // a copy.
    connect(PlikiView, &QTableView::doubleClicked, this, [this] {
        if (EditFileBtn->isEnabled())
            EditFileBtnClick();
    });
    connect(DeleteFileBtn, &QPushButton::clicked, this, &TPostepowanieEtapyForm::DeleteFileBtnClick);
    connect(CopyFileBtn, &QPushButton::clicked, this, &TPostepowanieEtapyForm::CopyFileBtnClick);
    connect(CancelFileChangesBtn, &QPushButton::clicked, this, &TPostepowanieEtapyForm::CancelFileChangesBtnClick);
    // Which buttons apply depends on whether a copy is focused, so they are worked out again on
    // every change of row.
    connect(PlikiView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TPostepowanieEtapyForm::refreshFileButtons);
    return panel;
}

QWidget *TPostepowanieEtapyForm::buildActionPanel()
{
    auto *panel = new QFrame(firstPage());
    panel->setObjectName(QStringLiteral("ActionPanel"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto *box = new QVBoxLayout(panel);
    ChceWykonacAkcje = new QCheckBox(TranslateText(QStringLiteral("Chcę wykonać akcję")), panel);
    ChceWykonacAkcje->setObjectName(QStringLiteral("ChceWykonacAkcje"));
    box->addWidget(ChceWykonacAkcje);

    // The position gives the action number: the first caption is action 1, the last action 9.
    // Reordering the texts would put them on the wrong actions.
    static const char *const captions[] = {"Akceptuję i przekazuję do kolejnego etapu postępowania",
                                           "Akceptuję i przekazuję do dowolnie wybranej osoby",
                                           "Nie akceptuję i przekazuję do wcześniejszego etapu postępowania",
                                           "Nie akceptuję i przekazuję do dowolnie wybranej osoby",
                                           "Proszę o opinię dowolnie wybraną osobę",
                                           "Akceptuję i zamykam postępowanie",
                                           "Anuluję postępowanie",
                                           "Informuję o braku zastrzeżeń",
                                           "Informuję o istniejących zastrzeżeniach"};
    m_optionsBox = new QWidget(panel);
    auto *optionsLayout = new QVBoxLayout(m_optionsBox);
    optionsLayout->setContentsMargins(20, 0, 0, 0);
    optionsLayout->setSpacing(2);
    // The group's button ids are the action numbers, so idClicked and checkedId give an action
    // directly.
    m_options = new QButtonGroup(this);
    // Button n has id n and stands at Opcje[n - 1]: action 6 is Opcje[5]. The rest of the window
    // counts on this.
    for (int n = 1; n <= 9; ++n) {
        auto *option = new QRadioButton(TranslateText(QString::fromUtf8(captions[n - 1])), m_optionsBox);
        option->setObjectName(QStringLiteral("Opcja%1").arg(n));
        option->setProperty("tag", n);
        styleOption(option, n);
        m_options->addButton(option, n);
        Opcje << option;
    }
    box->addWidget(m_optionsBox);

    WybierzLabel = new QLabel(TranslateText(QStringLiteral("Wybierz")), panel);
    WybierzLabel->setObjectName(QStringLiteral("WybierzLabel"));
    DekretacjaNa = new QComboBox(panel);
    DekretacjaNa->setObjectName(QStringLiteral("DekretacjaNa"));
    DekretacjaNaDowolna = new QLineEdit(panel);
    DekretacjaNaDowolna->setObjectName(QStringLiteral("DekretacjaNaDowolna"));
    DekretacjaNaDowolna->setReadOnly(true);
    // The property carries the chosen handler behind the shown name: a user's id, a negated
    // position id, or 0 for no one. actionRequest reads it.
    DekretacjaNaDowolna->setProperty("tag", 0);
    WstawOsobeBtn = fw::sideButton(panel, QStringLiteral("WstawOsobeBtn"), QStringLiteral("go-next"),
                                   QStringLiteral("Wstaw osobę zaznaczoną na liście etapów postępowania"));
    WybierzOsobeBtn = fw::sideButton(panel, QStringLiteral("WybierzOsobeBtn"), QStringLiteral("system-users"),
                                     QStringLiteral("Wybierz osobę z listy"));
    auto *choice = new QHBoxLayout;
    choice->addWidget(WybierzLabel);
    choice->addWidget(DekretacjaNa, 1);
    choice->addWidget(DekretacjaNaDowolna, 1);
    choice->addWidget(WstawOsobeBtn);
    choice->addWidget(WybierzOsobeBtn);
    box->addLayout(choice);

    StatusLabel = new QLabel(TranslateText(QStringLiteral("Status")), panel);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    DBstatus_dodatkowy_id = new QComboBox(panel);
    DBstatus_dodatkowy_id->setObjectName(QStringLiteral("DBstatus_dodatkowy_id"));
    ClearStatusBtn = fw::sideButton(panel, QStringLiteral("ClearStatusBtn"), QStringLiteral("edit-clear"),
                                    QStringLiteral("Wyczyść"));
    auto *status = new QHBoxLayout;
    status->addWidget(StatusLabel);
    status->addWidget(DBstatus_dodatkowy_id, 1);
    status->addWidget(ClearStatusBtn);
    box->addLayout(status);

    GetTaskBtn = new QPushButton(TranslateText(QStringLiteral("Przyjmuję to zadanie")), panel);
    GetTaskBtn->setObjectName(QStringLiteral("GetTaskBtn"));
    box->addWidget(GetTaskBtn, 0, Qt::AlignCenter);
    box->addStretch();

    PasekPostepu = new QProgressBar(panel);
    PasekPostepu->setObjectName(QStringLiteral("PasekPostepu"));
    box->addWidget(PasekPostepu);
    auto *side = new QHBoxLayout;
    MetryczkaBtn = new QPushButton(TranslateText(QStringLiteral("Metryczka")), panel);
    MetryczkaBtn->setObjectName(QStringLiteral("MetryczkaBtn"));
    ZadaniaBtn = new QPushButton(TranslateText(QStringLiteral("Zadania")), panel);
    ZadaniaBtn->setObjectName(QStringLiteral("ZadaniaBtn"));
    WyslijEmailBtn = new QPushButton(TranslateText(QStringLiteral("Wyślij e-mail")), panel);
    WyslijEmailBtn->setObjectName(QStringLiteral("WyslijEmailBtn"));
    side->addWidget(MetryczkaBtn);
    side->addWidget(ZadaniaBtn);
    side->addWidget(WyslijEmailBtn);
    side->addStretch();
    box->addLayout(side);

    // toggled comes only when the state changes; SetActionMode therefore also calls the slot
    // itself.
    connect(ChceWykonacAkcje, &QCheckBox::toggled, this, &TPostepowanieEtapyForm::ChceWykonacAkcjePropertiesChange);
    // idClicked comes from the user's clicks, not from setChecked, so ticking an option in code
    // does not run Opcja1Click.
    connect(m_options, &QButtonGroup::idClicked, this, &TPostepowanieEtapyForm::Opcja1Click);
    connect(WstawOsobeBtn, &QToolButton::clicked, this, &TPostepowanieEtapyForm::WstawOsobeBtnClick);
    connect(WybierzOsobeBtn, &QToolButton::clicked, this, &TPostepowanieEtapyForm::WybierzOsobeBtnClick);
    connect(ClearStatusBtn, &QToolButton::clicked, this, &TPostepowanieEtapyForm::ClearStatusBtnClick);
    connect(GetTaskBtn, &QPushButton::clicked, this, &TPostepowanieEtapyForm::GetTaskBtnClick);
    connect(MetryczkaBtn, &QPushButton::clicked, this, &TPostepowanieEtapyForm::MetryczkaBtnClick);
    connect(ZadaniaBtn, &QPushButton::clicked, this, &TPostepowanieEtapyForm::ZadaniaBtnClick);
    connect(WyslijEmailBtn, &QPushButton::clicked, this, &TPostepowanieEtapyForm::WyslijEmailBtnClick);
    return panel;
}

// Opens one proceeding modally. Gives Rejected when the record could not be set, the same as when
// the user leaves without acting.
int TPostepowanieEtapyForm::open(fw::FrameworkContext &ctx, QWidget *owner, int documentId, bool editable)
{
    TPostepowanieEtapyForm form(ctx, owner);
    // Set before SetFields, because loadStage asks FormEditable when it chooses the action mode
    // and the script's rights.
    if (!editable)
        form.SetFormEditable(false);
    if (!form.SetId(documentId, 0, kTable))
        return QDialog::Rejected;
    form.SetFields();
    return form.showModal();
}

// Does what a user would do in the window, but without showing it: loads the stage, ticks an
// accepting option and presses OK. True only when the action was carried out.
bool TPostepowanieEtapyForm::AcceptInBulk(fw::FrameworkContext &ctx, int documentId)
{
    TPostepowanieEtapyForm form(ctx, nullptr);
    // Set before SetFields, so that what the script says in OnShow is not put in a message box for
    // each proceeding of the batch.
    form.AkceptacjaHurtowa = true;
    if (!form.SetId(documentId, 0, kTable))
        return false;
    form.SetFields();
    // The order matters: shownOptions puts closing first, so a list of 6, 1 and 7 closes the
    // proceeding instead of passing it on. Options the script disabled are already gone.
    const QList<int> offered = form.shownOptions();
    const auto first = std::find_if(offered.begin(), offered.end(), [](int n) {
        return n == AcceptAndPassOn || n == AcceptAndClose || n == NoObjections;
    });
    // Nothing to accept with, for example when the user is not the handler or the script took the
    // accepting options away.
    if (first == offered.end())
        return false;
    // actionRequest takes an action only from a ticked box, as it does for a user.
    form.ChceWykonacAkcje->setChecked(true);
    // The three options looked for need neither a person nor an earlier stage, so it does no harm
    // that Opcja1Click does not run here.
    form.Opcje[*first - 1]->setChecked(true);
    form.OkButtonClick();
    // Runs whether or not the action was done. The result is Accepted only if OkButtonClick got as
    // far as accept; its other ways out leave it Rejected.
    form.UnlockRecord(true);
    return form.result() == QDialog::Accepted;
}

void TPostepowanieEtapyForm::SetFields()
{
    fw::TFormClassForm::SetFields();
    loadStage();
}

// The handler starts in his comment, a holder of the position at taking it over.
void TPostepowanieEtapyForm::FormActivation()
{
    fw::TFormClassForm::FormActivation();
    // A narrow window keeps room for the values beside the user's captions.
    if (const int room = AddFields->viewport()->width() / 2; room > 0 && AddFields->columnWidth(0) > room) {
        // Half of the visible grid at most: in a viewport 600 wide the captions get 300.
        AddFields->setCaptionWidth(room);
        // The narrowed width becomes the one to compare with, so closing the window does not store
        // it as the user's wish.
        m_shownFieldsWidth = AddFields->columnWidth(0);
    }
    if (m_mode == TakeOverMode)
        GetTaskBtn->setFocus();
    else if (CommentsAndDataPageControl->currentWidget() == DaneUzupelniajaceTab && !AddFields->isHidden())
        AddFields->setFocus();
    else if (!KomentarzMemo->isReadOnly())
        KomentarzMemo->setFocus();
    else
        CancelButton->setFocus();
}

// Reads everything about the stage anew, for the first showing and for each reload. The order is
// needed: the snapshot gives the ids the lists compare with, the mode must be set before the
// script runs, and the history row is focused last, when mode, script levels and datasets are
// known.
void TPostepowanieEtapyForm::loadStage()
{
    const QSqlDatabase &db = context().db;
    m_snapshot = ReadStageSnapshot(id(), db);
    // Has to precede the first IsCurrentUserActor call, which reads it.
    m_supervisor = openedBySupervisor();
    CurrentStage = m_snapshot.current;
    _postepowania_osoby_id = m_snapshot.plannedStageId;
    // A comment typed but not saved is dropped with each load; the stored one is shown again.
    m_comment.clear();
    m_commentEdited = false;
    loadHistory();
    loadPath();
    loadEarlierStages();
    loadStatuses();
    showProgress();
    // The mode comes from three things: whether the window may edit, whether the user is the
    // current stage's handler, and the snapshot.
    const int mode = ChooseActionMode(FormEditable(), IsCurrentUserActor(CurrentStage.UserId), m_snapshot);
    SetActionMode(mode);
    const bool takenOver = !GetTaskBtn->isVisible();
    if (takenOver) {
        loadScript();
        loadDatasetTabs();
    }
    setAcceptDrops(takenOver);
    setCaptions();
    // -1 stands for the last history row, where the current stage is looked for.
    focusHistoryRow(-1);
    // Called outright, because the path's row may not have changed and then no signal would
    // refresh its buttons.
    SzablonViewFocusedRecordChanged();
}

// m_history and EtapyModel are filled together and must stay row for row alike; the focused row's
// number is used to index the list.
void TPostepowanieEtapyForm::loadHistory()
{
    m_history = ReadHistory(id(), false, context().db);
    EtapyModel->removeRows(0, EtapyModel->rowCount());
    for (const HistoryRow &r : m_history) {
        // A pale yellow row marks a stage whose files were changed. An empty QColor leaves the
        // cell without a colour of its own.
        const QColor background = r.filesChanged ? QColor(249, 246, 216) : QColor();
        const QColor text = historyTextColour(r.kind);
        QList<QStandardItem *> row{gridCell(gridStamp(r.started), background, text),
                                   gridCell(r.handlerName, background, text),
                                   gridCell(r.department, background, text),
                                   gridCell(r.position, background, text),
                                   gridCell(r.stageName, background, text),
                                   gridCell(r.status, background, text),
                                   gridCell(acceptanceMark(r.accepted == QLatin1String("yes")), background, text),
                                   gridCell(ShortComment(r.comment).simplified(), background, text)};
        row.first()->setData(r.id, kIdRole);
        EtapyModel->appendRow(row);
    }
    EtapyView->resizeColumnsToContents();
}

// Refills the path and drops the focused row. Needs _postepowania_osoby_id from the snapshot;
// callers that want a row focused again look it up by id afterwards.
void TPostepowanieEtapyForm::loadPath()
{
    m_path = ReadPath(id(), context().isAdmin(), false, context().db);
    SzablonModel->removeRows(0, SzablonModel->rowCount());
    for (const PathRow &r : m_path) {
        // Green covers the accepted stages and the planned stage now running.
        const bool green = r.accepted || r.id == _postepowania_osoby_id;
        const QColor background = green ? QColor(234, 255, 234) : QColor();
        // Red for a substitute who is acting now goes before blue for a substitution merely named.
        const QColor text = r.actingSubstitute ? QColor(Qt::red) : r.substitution ? QColor(Qt::blue) : QColor();
        QList<QStandardItem *> row{gridCell(r.handlerName, background, text), gridCell(r.position, background, text),
                                   gridCell(r.substitute, background, text), gridCell(r.stageName, background, text),
                                   gridCell(acceptanceMark(r.accepted), background, text)};
        for (int c = 0; c < row.size(); ++c) {
            QFont font = row[c]->font();
            // An inactive stage is struck out, except for its acceptance mark.
            font.setStrikeOut(!r.active && c != 4);
            // Bold shows whom the stage is assigned to: the position when there is one, otherwise
            // the person.
            font.setBold((c == 1 && r.positionId > 0) || (c == 0 && r.positionId <= 0));
            row[c]->setFont(font);
        }
        row.first()->setData(r.id, kIdRole);
        SzablonModel->appendRow(row);
    }
    SzablonView->resizeColumnsToContents();
}

// Fills the list for returning to an earlier stage. Each entry carries its planned stage's id,
// which actionRequest sends on and a script's preset is looked up by.
void TPostepowanieEtapyForm::loadEarlierStages()
{
    DekretacjaNa->clear();
    for (const PathRow &r : ReadPath(id(), false, true, context().db)) {
        QStringList parts;
        // Empty parts are left out with their separator: a handler and a stage name without
        // position or substitute give two parts joined by one bar.
        for (const QString &p : {r.handlerName, r.position, r.substitute, r.stageName})
            if (!p.isEmpty())
                parts << p;
        DekretacjaNa->addItem(parts.join(QStringLiteral(" | ")), r.id);
    }
    // No stage is chosen at the start. With index -1 the combo's data is an invalid value, which
    // reads as 0.
    DekretacjaNa->setCurrentIndex(-1);
}

void TPostepowanieEtapyForm::loadStatuses()
{
    DBstatus_dodatkowy_id->clear();
    QSqlQuery q = db::execute(context().db,
                              QStringLiteral("select id, dbo.UnQuotText(nazwa) from statusy_postepowan where "
                                             "sys_deleted = 'no' order by ordering, id"),
                              {}, db::Access::Read);
    while (q.next())
        DBstatus_dodatkowy_id->addItem(q.value(1).toString(), q.value(0));
    // A document without a status gives 0, which is not among the ids; findData then returns -1
    // and the combo stays empty.
    DBstatus_dodatkowy_id->setCurrentIndex(DBstatus_dodatkowy_id->findData(fieldValue(QStringLiteral(
                                                                               "status_dodatkowy_id"))
                                                                               .toInt()));
}

// Shows the copies of the focused history row, not always those of the current stage. Runs at each
// change of that row.
void TPostepowanieEtapyForm::loadFiles()
{
    PlikiModel->removeRows(0, PlikiModel->rowCount());
    const int stage = focusedHistoryId();
    // Without a focused row the list is emptied, so no copy of another stage can be picked.
    m_files = stage > 0 ? ReadStageFiles(stage, context().db) : QList<StageFileRow>();
    for (const StageFileRow &r : std::as_const(m_files)) {
        // Orange for a copy first added at this stage; red for one taken over from an earlier
        // stage and changed since; the rest in the usual colour.
        const QColor text = !r.inherited ? QColor(255, 128, 64) : r.modified.isValid() ? QColor(Qt::red) : QColor();
        // A copy without a name of its own is listed by its file's name.
        QList<QStandardItem *> row{gridCell(r.name.isEmpty() ? r.fileName : r.name, {}, text),
                                   gridCell(gridStamp(r.added), {}, text), gridCell(r.addedBy, {}, text),
                                   gridCell(gridStamp(r.modified), {}, text)};
        row.first()->setData(r.id, kIdRole);
        PlikiModel->appendRow(row);
    }
    PlikiView->resizeColumnsToContents();
    // The first copy is focused so that the buttons have something to work on at once.
    if (!m_files.isEmpty())
        PlikiView->setCurrentIndex(PlikiModel->index(0, 0));
    // With no copies there may be no row change to signal, so the buttons are refreshed by hand.
    refreshFileButtons();
}

// 0 when no copy is focused. A positive result also proves that the focused row is a valid index
// into m_files, which DeleteFileBtnClick counts on.
int TPostepowanieEtapyForm::focusedCopyId() const
{
    const int row = selectedRow(PlikiView);
    return row >= 0 && row < m_files.size() ? m_files[row].id : 0;
}

// The one place that decides on the file buttons. Each needs both the user's right and a level
// above 0 that the script may have lowered; the click handlers ask the button's state instead of
// repeating all this.
void TPostepowanieEtapyForm::refreshFileButtons()
{
    // The check for a positive id matters: with no stage and no focused row both sides would be 0
    // and would pass for the current stage.
    const bool current = focusedHistoryId() == CurrentStage.StageId && CurrentStage.StageId > 0;
    const bool working = FormEditable() && isHandler() && !GetTaskBtn->isVisible();
    const auto &session = context().session;
    AddFileBtn->setEnabled(working && current && session.CheckPrivAdd(kFilesRight) && _add_file_btn_action > 0);
    // Also enabled on earlier stages, where it only opens the copy for viewing. On the current
    // stage it is for the handler alone.
    EditFileBtn->setEnabled(FormEditable() && focusedCopyId() > 0 && session.CheckPriv(kFilesRight)
                            && _edit_file_btn_action > 0 && (!current || isHandler()));
    DeleteFileBtn->setEnabled(working && current && focusedCopyId() > 0 && session.CheckPrivDelete(kFilesRight)
                              && _delete_file_btn_action > 0);
    // Taking back changes follows the script's level for deleting; it has none of its own.
    CancelFileChangesBtn->setEnabled(working && current && session.CheckPriv(kFilesRight)
                                     && _delete_file_btn_action > 0);
    // The reverse of the other buttons: copying takes a file of another stage into the current
    // one, so another row must be focused. It follows the level for adding.
    CopyFileBtn->setEnabled(working && !current && focusedCopyId() > 0 && session.CheckPrivAdd(kFilesRight)
                            && _add_file_btn_action > 0);
}

// The end of every file operation. An empty text means it was done; after a refusal the lists are
// read again too, since the files may have changed meanwhile.
void TPostepowanieEtapyForm::filesChanged(const QString &refusal)
{
    if (!refusal.isEmpty())
        warning(refusal);
    copiesChanged(0);
}

// Rereads history and copies, keeps the history row and focuses the given copy. With 0 no id
// matches and the first copy stays focused.
void TPostepowanieEtapyForm::copiesChanged(int copyId)
{
    // Taken before the model is emptied, which would lose it. Without a focused row it is -1, and
    // the last row is focused afterwards.
    const int row = selectedRow(EtapyView);
    {
        // The buttons are rebuilt once, when the history is focused again.
        const QSignalBlocker quiet(EtapyView->selectionModel());
        loadHistory();
    }
    focusHistoryRow(row);
    for (int r = 0; r < m_files.size(); ++r)
        if (m_files[r].id == copyId)
            PlikiView->setCurrentIndex(PlikiModel->index(r, 0));
}

// Opens a copy's window; copyId 0 starts a new copy under the focused stage. A look without
// editing ends here, while a stored change refreshes the lists and runs the type's script for the
// file.
void TPostepowanieEtapyForm::openStageFile(int copyId, bool editable)
{
    TPlikiEtapuPostepowaniaNowyForm form(context(), this);
    form.Tag = context().session.CheckPrivAdd(kFilesRight) ? 0 : 1;
    if (!editable)
        form.SetFormEditable(false);
    if (!form.SetId(copyId, focusedHistoryId(), kCopiesTable))
        return;
    form.SetFields();
    if (form.showModal() != QDialog::Accepted || !editable)
        return;
    // Asked after the window closes, since a copy opened with 0 has no id until it is stored.
    const int stored = form.id();
    copiesChanged(stored);
    FileLoadedEvent(QFileInfo(form.DBnazwa_pliku->text()).fileName(), stored, 0);
}

void TPostepowanieEtapyForm::AddFileBtnClick()
{
    if (AddFileBtn->isEnabled() && focusedHistoryId() == CurrentStage.StageId)
        openStageFile(0, true);
}

// Decides between editing and viewing. The button being enabled says only that the copy may be
// opened.
void TPostepowanieEtapyForm::EditFileBtnClick()
{
    const int row = selectedRow(PlikiView);
    if (!EditFileBtn->isEnabled() || row < 0 || row >= m_files.size())
        return;
    const bool current = focusedHistoryId() == CurrentStage.StageId;
    if (current && !isHandler())
        return;
    // Level 3 lets the handler edit any copy, level 2 only those he added. Under level 2 a
    // colleague's copy opens read-only, and so does every copy under the other levels.
    const bool anyCopy = _edit_file_btn_action == 3;
    const bool ownCopy = _edit_file_btn_action == 2 && m_files[row].addedById == context().userId();
    openStageFile(m_files[row].id,
                  (anyCopy || ownCopy) && current && context().session.CheckPrivEdit(kFilesRight));
}

// Asked both when files are dragged over the window and when they are dropped, as rights, mode or
// focused row may differ between the two. The focused row must be the current stage.
bool TPostepowanieEtapyForm::mayAddCopies() const
{
    return FormEditable() && !GetTaskBtn->isVisible() && CurrentStage.StageId > 0
           && focusedHistoryId() == CurrentStage.StageId && isHandler()
           && context().session.CheckPrivAdd(kFilesRight) && _add_file_btn_action > 0;
}

// Stores the dropped files one by one as copies of the current stage and returns the ids of those
// stored. A file that fails does not undo the ones before it.
QList<int> TPostepowanieEtapyForm::dropFiles(const QStringList &paths)
{
    QList<int> stored;
    if (!mayAddCopies())
        return stored;
    StoredFiles files(context().db, documents::keyProfilesOf(context()), context().userId());
    files.setWorkbookRegistry(documents::workbookService(context()));
    for (const QString &path : paths) {
        int copy = 0;
        try {
            copy = files.AddFile(path, QLatin1Char('P'), CurrentStage.StageId, WindowIdentifier);
        } catch (const std::exception &) {
            copy = 0; // a file that cannot be stored is passed over, as an unreadable one is
        }
        // No copy came of this file, so neither the list nor the script is troubled with it.
        if (copy <= 0)
            continue;
        stored << copy;
        // The list is refreshed before the script runs, so the script finds the new copy already
        // shown and focused.
        copiesChanged(copy);
        FileLoadedEvent(QFileInfo(path).fileName(), copy, 0);
    }
    return stored;
}

void TPostepowanieEtapyForm::dragEnterEvent(QDragEnterEvent *event)
{
    // An event left unaccepted makes Qt refuse the drop, and the pointer shows it.
    if (mayAddCopies() && !documents::droppedPaths(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TPostepowanieEtapyForm::dropEvent(QDropEvent *event)
{
    if (!mayAddCopies())
        return;
    dropFiles(documents::droppedPaths(event->mimeData()));
    event->acceptProposedAction();
}

// Hands an event of the additional fields to the type's script and shows what it answers. Before
// the window is shown, events come from filling the grid and are ignored.
void TPostepowanieEtapyForm::fieldsEvent(const QString &event, const QString &row, bool edits)
{
    if (!FormShowed)
        return;
    // Set before the script is called, because the flag is one of the things passed to it. Once
    // true it stays so until loadScript resets it.
    if (edits)
        IsAddFieldsEdited = true;
    const auto &c = CurrentStage;
    const QString said = AdditionalFieldsRunScript(event, c.SystemName, c.Kind, c.StageId, 0, true, IsAddFieldsEdited,
                                                   {}, {}, row, {}, 0);
    if (!said.isEmpty())
        warning(said);
}

// Runs the script for a changed dataset row. Other tables and rows without a positive id are
// passed over.
void TPostepowanieEtapyForm::ExecuteScript(const QString &AEventName, const QString &ATableName, int ARecordId)
{
    static const QString prefix = QStringLiteral("datasets_ext_");
    if (!ATableName.startsWith(prefix, Qt::CaseInsensitive) || ARecordId <= 0)
        return;
    const auto &c = CurrentStage;
    // The script gets the bare dataset name: datasets_ext_orders becomes orders. The prefix may be
    // in any letter case.
    const QString said = AdditionalFieldsRunScript(AEventName, c.SystemName, c.Kind, c.StageId, 0, true,
                                                   IsAddFieldsEdited, {}, {}, {}, ATableName.mid(prefix.size()),
                                                   ARecordId);
    if (!said.isEmpty())
        warning(said);
}

// Runs OnLoadFile for one copy when AFileId is given, or else for the copies of stage ASubId
// marked as modified. With both at 0 nothing happens. The first exception also ends the work on
// the copies still waiting.
void TPostepowanieEtapyForm::FileLoadedEvent(const QString &AFileName, int AFileId, int ASubId)
{
    try {
        QList<QPair<int, QString>> copies;
        if (AFileId > 0) {
            copies.append({AFileId, AFileName});
        } else if (ASubId > 0) {
            // The rows are gathered before any script runs, because the loop below changes the
            // very mark they are chosen by.
            QSqlQuery q = db::execute(context().db,
                                      QStringLiteral("select id, nazwa_pliku from postepowania_etapy_pliki where "
                                                     "postepowanie_etap_id = ? and zmodyfikowany = 'yes' and "
                                                     "sys_deleted = 'no' and transfer = 'no' order by id"),
                                      {ASubId}, db::Access::Read);
            while (q.next())
                copies.append({q.value(0).toInt(), q.value(1).toString()});
        }
        const auto &c = CurrentStage;
        for (const auto &[copy, name] : copies) {
            // The copy is named to the script by its file name and by P# with its id: copy 12 is
            // P#12.
            const QString said = AdditionalFieldsRunScript(QStringLiteral("OnLoadFile"), c.SystemName, c.Kind,
                                                           c.StageId, 0, true, false, name,
                                                           QStringLiteral("P#%1").arg(copy), {}, {}, 0);
            // Only when the script says nothing is the modified mark taken off. A message leaves
            // it on, so the copy is found again by the stage's query.
            if (!said.isEmpty())
                warning(said);
            else
                db::execute(context().db,
                            QStringLiteral("update postepowania_etapy_pliki set zmodyfikowany = 'no' where id = ?"),
                            {copy});
        }
    } catch (const std::exception &) {
        // A file's script is no reason to stop the work that stored it.
    }
}

// At level 1 only the user's own copies may be deleted. The condition is checked here for a clear
// message and passed on to DeleteStageFile as well.
void TPostepowanieEtapyForm::DeleteFileBtnClick()
{
    const int copy = focusedCopyId();
    if (!DeleteFileBtn->isEnabled() || copy <= 0)
        return;
    const bool onlyOwn = _delete_file_btn_action == 1;
    if (onlyOwn && m_files[selectedRow(PlikiView)].addedById != context().userId()) {
        warning(TranslateText(QStringLiteral("Nie możesz usunąć pliku dodanego przez inną osobę.")));
        return;
    }
    if (!confirmed(QStringLiteral("Czy na pewno chcesz usunąć wybrany plik?")))
        return;
    filesChanged(DeleteStageFile(id(), CurrentStage.StageId, copy, context().userId(), onlyOwn, context().db));
}

// The focused copy belongs to another stage; the current stage receives it.
void TPostepowanieEtapyForm::CopyFileBtnClick()
{
    const int copy = focusedCopyId();
    if (!CopyFileBtn->isEnabled() || copy <= 0)
        return;
    filesChanged(CopyStageFile(id(), CurrentStage.StageId, copy, context().userId(), context().db));
}

// Works on the whole current stage, not on the focused copy, hence the question first.
void TPostepowanieEtapyForm::CancelFileChangesBtnClick()
{
    if (!CancelFileChangesBtn->isEnabled() || !confirmed(QStringLiteral("Czy anulować wszystkie Twoje zmiany w plikach?")))
        return;
    filesChanged(RestoreStageFiles(id(), CurrentStage.StageId, context().db));
}

// True when the document's type has at least one live additional field. Without a fields grid
// there is nothing to fill, so the answer is no.
bool TPostepowanieEtapyForm::CheckAdditionalFields()
{
    if (!addFieldsGrid())
        return false;
    QSqlQuery q = db::execute(context().db,
                              QStringLiteral("select exists (select 1 from typy_dokumentow_pola_dodatkowe where "
                                             "typ_id = ? and sys_deleted = 'no' and pole_dodatkowe_id > 0)"),
                              {fieldValue(QStringLiteral("typ_dokumentu_id")).toInt()}, db::Access::Read);
    return q.next() && q.value(0).toBool();
}

// The additional fields of the document's type, kept (and required) only for
// the current handler who may fill them; then the type's script, which runs
// for the current handler in an editable window.
void TPostepowanieEtapyForm::loadScript()
{
    const bool typed = CheckAdditionalFields();
    // All three are needed: fields on the type, the right to them, and the user being the current
    // handler. For others they are neither kept nor required.
    setAdditionalFieldsMode(typed && context().session.CheckPriv(kFieldsRight)
                            && IsCurrentUserActor(CurrentStage.UserId));
    if (typed)
        SetAddFields(documents::documentTypeFieldsQuery(fieldValue(QStringLiteral("typ_dokumentu_id")).toInt()), id(),
                     QString());
    else
        AddFields->setFields({});
    // Without the right to edit, or in a window for viewing, the values can be read but not
    // changed.
    AddFields->setAllReadOnly(!(FormEditable() && context().session.CheckPrivEdit(kFieldsRight)));
    // Reset after the grid is filled, so that loading does not pass for the user's editing.
    IsAddFieldsEdited = false;
    // Emptied before the early return below, so that a user who stopped being the handler does not
    // keep the script from the earlier load.
    AddFieldsScript.clear();
    if (!isHandler() || !FormEditable())
        return;
    // A script that is not active comes back as null and so as an empty text.
    QSqlQuery q = db::execute(context().db,
                              QStringLiteral("select case when T.skrypt_aktywny = 'yes' then dbo.UnQuotText(T.skrypt) "
                                             "end from typy_dokumentow T where T.id = ?"),
                              {fieldValue(QStringLiteral("typ_dokumentu_id")).toInt()}, db::Access::Read);
    if (q.next())
        AddFieldsScript = q.value(0).toString();
    // The script may call ExternalScriptAction from here, while loadStage is still running. Mode
    // and options are already set by then; the history row is focused afterwards with the levels
    // the script left.
    const QString said = Script(*this).run(QStringLiteral("OnShow"), 0);
    if (!said.isEmpty() && !AkceptacjaHurtowa)
        warning(said);
}

// The document's number, an annex's with its own number behind.
QString TPostepowanieEtapyForm::documentNumber() const
{
    // Number 12 with annex 3 reads "12 - 3"; a document that is no annex has its number alone.
    QString number = fieldValue(QStringLiteral("nr_rejestracyjny")).toString();
    if (fieldValue(QStringLiteral("aneks_do_id")).toInt() != 0)
        number += QStringLiteral(" - ") + fieldValue(QStringLiteral("nr_aneksu")).toString();
    return number;
}

// The name of the proceeding's template; empty when it has none.
QString TPostepowanieEtapyForm::templateName() const
{
    // A document without a template asks for id 0 and finds no row.
    QSqlQuery q = db::execute(context().db,
                              QStringLiteral("select dbo.UnQuotText(nazwa) from szablony_postepowan where id = ?"),
                              {fieldValue(QStringLiteral("szablon_dokumentu_id")).toInt()}, db::Access::Read);
    return q.next() ? q.value(0).toString() : QString();
}

void TPostepowanieEtapyForm::setCaptions()
{
    EtapyCaption->setText(TranslateText(QStringLiteral("Etapy postępowania")) + QLatin1Char(' ') + documentNumber());
    QString path = TranslateText(QStringLiteral("Szablon postępowania"));
    if (const QString name = templateName(); !name.isEmpty())
        path += QStringLiteral(" (") + name + QLatin1Char(')');
    SzablonCaption->setText(path);
}

// Opens the message window with a ready subject. The action box is hidden unless the user may act,
// so asking whether it is hidden keeps others out.
void TPostepowanieEtapyForm::WyslijEmailBtnClick()
{
    if (!WyslijEmailBtn->isEnabled() || _send_email_action == 0 || ChceWykonacAkcje->isHidden())
        return;
    // The subject joins number, template name and sender: "Postępowanie nr 12 (Umowy) - wiadomość
    // od użytkownika [...]". The brackets with the template are left out when there is none.
    QString subject = TranslateText(QStringLiteral("Postępowanie nr ")) + documentNumber();
    if (const QString name = templateName(); !name.isEmpty())
        subject += QStringLiteral(" (") + name + QLatin1Char(')');
    subject += TranslateText(QStringLiteral(" - wiadomość od użytkownika [")) + context().session.UserName()
               + QLatin1Char(']');
    documents::TDokumentyWysylanieMailaForm::write(context(), this, {0, id(), CurrentStage.StageId, subject});
}

// Prepares the dataset tabs for this document. The count it leaves is what showDataPages later
// goes by.
void TPostepowanieEtapyForm::loadDatasetTabs()
{
    Datasets->setRecordId(id());
    // A dataset appears when it is assigned to the user, meant for this window and tied to the
    // document's type. The user's own ordering comes first, then the id.
    Datasets->load(QStringLiteral("select dbo.UnQuotText(D.name), D.system_name from datasets D "
                                  "join users_datasets UD on UD.dataset_id = D.id and UD.user_id = ? "
                                  "where D.sys_deleted = 'no' and D.show_in_proceeding_window = 'yes' and exists "
                                  "(select 1 from document_types_datasets T where T.dataset_id = D.id "
                                  "and T.document_type_id = ? and T.sys_deleted = 'no') order by UD.ordering, D.id"),
                   {context().userId(), fieldValue(QStringLiteral("typ_dokumentu_id")).toInt()});
    Datasets->Tabs->setVisible(Datasets->count() > 0);
    if (Datasets->count() > 0)
        Datasets->showTab(0);
}

// The handler of the current stage fills its data; elsewhere the pages are hidden.
void TPostepowanieEtapyForm::showDataPages(bool mine)
{
    // Called for every focused history row, so the page opened by hand gives way to the one chosen
    // here.
    QTabWidget *pages = CommentsAndDataPageControl;
    // The script can hide the page by setting its level to 0, even when the type has fields.
    const bool fields = mine && AdditionalFields() && _user_fields_action > 0;
    pages->setTabVisible(pages->indexOf(DaneUzupelniajaceTab), fields);
    pages->setTabVisible(pages->indexOf(ZbioryDanychTab), mine && Datasets->count() > 0 && _datasets_action > 0);
    // Done after the visibility is set: the data page comes first when it applies, the comment
    // otherwise.
    pages->setCurrentWidget(fields ? DaneUzupelniajaceTab : KomentarzMemo);
}

void TPostepowanieEtapyForm::showProgress()
{
    // A progress bar whose minimum and maximum are both 0 turns into a busy indicator, so the
    // maximum is at least 1. Two accepted of five active stages show 40 percent; no active stage
    // shows an empty bar.
    PasekPostepu->setMaximum(std::max(1, m_snapshot.activeStages));
    PasekPostepu->setValue(m_snapshot.activeStages > 0 ? m_snapshot.acceptedStages : 0);
}

// Handlers are numbers: a user's id, or a negative one for a position. A supervisor counts as the
// handler of a user's stage but not of a position's, so for -7 only IsActor decides.
bool TPostepowanieEtapyForm::IsCurrentUserActor(int handler) const
{
    try {
        // A position's stage waits for one of its holders, whoever supervises it.
        return IsActor(handler, context().userId(), context().db) || (handler >= 0 && m_supervisor);
    } catch (const std::exception &) {
        // When the check itself fails, the user is taken for no handler and gets fewer rights, not
        // more.
        return false;
    }
}

// True when the program was started to open this very document for supervision and the session
// confirms the right. The request's sign is ignored here: -15 matches document 15, but the session
// gets the number with its sign.
bool TPostepowanieEtapyForm::openedBySupervisor() const
{
    const fw::StartRequest *request = context().startRequest;
    return request && request->letter == QLatin1Char('S') && id() > 0 && std::abs(request->recordId) == id()
           && context().session.CheckSupervisor(request->recordId);
}

// Positive modes are those in which the user may act. The answer holds from SetActionMode until
// the next load.
bool TPostepowanieEtapyForm::isHandler() const
{
    return m_mode > 0;
}

// Cancelling is open to whoever started the proceeding and to holders of the special right.
bool TPostepowanieEtapyForm::mayCancel() const
{
    return IsCurrentUserActor(m_snapshot.initiator)
           || context().session.CheckPriv(QStringLiteral("postepowanie_prawo_do_anulowania_postepowan"));
}

// The options in the order they are shown. Actions the script disabled are taken out on each call,
// so they do not come back when the mode is set again.
QList<int> TPostepowanieEtapyForm::shownOptions() const
{
    QList<int> out = OfferedActions(m_mode, m_snapshot, mayCancel());
    for (const int disabled : m_disabledActions)
        out.removeAll(disabled);
    // At the last stage, closing comes first.
    if (out.removeOne(AcceptAndClose))
        out.prepend(AcceptAndClose);
    return out;
}

// Puts the window into a mode: decides which controls show, lays out the options and clears any
// choice. loadStage calls it before the script runs, so DisableScript is set in time.
void TPostepowanieEtapyForm::SetActionMode(int mode)
{
    m_mode = mode;
    GetTaskBtn->setVisible(mode == TakeOverMode);
    DisableScript = mode == TakeOverMode || mode == ViewMode;
    const bool acting = mode > 0;
    ChceWykonacAkcje->setVisible(acting);
    // m_statusHidden remembers that the script hid the status, so a reload does not bring it back.
    for (QWidget *w : {static_cast<QWidget *>(StatusLabel), static_cast<QWidget *>(DBstatus_dodatkowy_id),
                       static_cast<QWidget *>(ClearStatusBtn)})
        w->setVisible(acting && !m_statusHidden);
    auto *layout = static_cast<QVBoxLayout *>(m_optionsBox->layout());
    // All options leave the layout first, because the order in which they are added again is the
    // order seen.
    for (QRadioButton *option : Opcje) {
        layout->removeWidget(option);
        option->hide();
    }
    for (const int n : shownOptions()) {
        layout->addWidget(Opcje[n - 1]);
        Opcje[n - 1]->show();
    }
    // An administrator keeps OK even when he has no action to do; OkButtonClick then just closes
    // the window.
    OkButton->setEnabled((acting && FormEditable()) || context().isAdmin());
    WyslijEmailBtn->setEnabled(acting && _send_email_action > 0);
    // Unticking emits nothing when the box was already unticked, so the slot is called as well to
    // disable the options and hide the choice fields.
    ChceWykonacAkcje->setChecked(false);
    ChceWykonacAkcjePropertiesChange();
}

void TPostepowanieEtapyForm::clearChoice()
{
    // An exclusive group does not let its checked button be unchecked, so the rule is lifted for
    // the moment of clearing.
    m_options->setExclusive(false);
    for (QRadioButton *option : Opcje)
        option->setChecked(false);
    m_options->setExclusive(true);
    for (QWidget *w : {static_cast<QWidget *>(WybierzLabel), static_cast<QWidget *>(DekretacjaNa),
                       static_cast<QWidget *>(DekretacjaNaDowolna), static_cast<QWidget *>(WstawOsobeBtn),
                       static_cast<QWidget *>(WybierzOsobeBtn)})
        w->hide();
}

// Without the tick the options are disabled and cleared, so no action stays chosen behind a box
// that says none is wanted.
void TPostepowanieEtapyForm::ChceWykonacAkcjePropertiesChange()
{
    const bool on = ChceWykonacAkcje->isChecked();
    for (QRadioButton *option : Opcje)
        option->setEnabled(on);
    if (!on)
        clearChoice();
}

// Sets up the choice fields for the clicked action: a person for actions to a free choice, an
// earlier stage for a return, nothing for the rest.
void TPostepowanieEtapyForm::Opcja1Click(int tag)
{
    const bool person = tag == AcceptToPerson || tag == RejectToPerson || tag == AskOpinion;
    const bool stage = tag == ReturnToEarlier;
    // What the script fixed for this action. Action 3 reads Dekretacje[1]: with 40 there, planned
    // stage 40 is selected and the user is not asked.
    const int preset = tag >= AcceptToPerson && tag <= AskOpinion ? Dekretacje[size_t(tag - 2)] : 0;
    DekretacjaNaDowolna->clear();
    // A fixed person is put where a picked one would be. For other actions it becomes 0, so a
    // person picked for an earlier click is not carried over.
    DekretacjaNaDowolna->setProperty("tag", person ? preset : 0);
    // The field and its buttons show only while there is still something to choose.
    const bool personBox = person && preset == 0;
    DekretacjaNaDowolna->setVisible(personBox);
    WstawOsobeBtn->setVisible(personBox);
    WybierzOsobeBtn->setVisible(personBox);
    const bool stageBox = stage && preset == 0;
    DekretacjaNa->setVisible(stageBox);
    // The fixed stage is selected although the combo is hidden, since actionRequest reads the
    // combo either way. A stage not in the list leaves it at none.
    DekretacjaNa->setCurrentIndex(stage && preset != 0 ? DekretacjaNa->findData(preset) : -1);
    WybierzLabel->setVisible(personBox || stageBox);
}

// Keeps the handler's number for the request and shows a readable name for it. Positions are
// negative numbers.
void TPostepowanieEtapyForm::setChosenPerson(int handler)
{
    DekretacjaNaDowolna->setProperty("tag", handler);
    // The outer joins on a one-row table give one row even for an unknown handler. A position is
    // shown in square brackets, a user by name with department and post in round ones. Empty parts
    // drop out: without either there are no brackets at all.
    QSqlQuery q = db::execute(
        context().db,
        QStringLiteral("select case when ?::integer < 0 then '[' || dbo.UnQuotText(R.name) || ']' else "
                       "dbo.UnQuotText(U.imie_nazwisko) || coalesce(' (' || nullif(concat_ws(', ', "
                       "nullif(dbo.UnQuotText(DF.nazwa), ''), nullif(dbo.UnQuotText(U.stanowisko), '')), '') || ')', "
                       "'') end from (select 1) X left join uzytkownicy U on U.id = ?::integer left join dzialy_firmy DF "
                       "on DF.id = U.dzial_id left join roles R on R.id = -?::integer"),
        {handler, handler, handler}, db::Access::Read);
    DekretacjaNaDowolna->setText(q.next() ? q.value(0).toString() : QString());
}

// Takes the handler of the focused history row. Rows whose handler is 0 have no one to take and
// change nothing.
void TPostepowanieEtapyForm::WstawOsobeBtnClick()
{
    const int row = selectedRow(EtapyView);
    if (row >= 0 && row < m_history.size() && m_history[row].userId != 0)
        setChosenPerson(m_history[row].userId);
}

// The picker may return several users, but an action goes to one, so the first counts.
void TPostepowanieEtapyForm::WybierzOsobeBtnClick()
{
    const QList<int> picked = users::pickUsers(context(), this);
    if (!picked.isEmpty())
        setChosenPerson(picked.first());
}

// With no entry selected, the request carries an empty status and saveDocument stores null.
void TPostepowanieEtapyForm::ClearStatusBtnClick()
{
    DBstatus_dodatkowy_id->setCurrentIndex(-1);
}

// 0 when no row is focused.
int TPostepowanieEtapyForm::focusedHistoryId() const
{
    const int row = selectedRow(EtapyView);
    return row >= 0 && row < m_history.size() ? m_history[row].id : 0;
}

int TPostepowanieEtapyForm::focusedPathId() const
{
    const int row = selectedRow(SzablonView);
    return row >= 0 && row < m_path.size() ? m_path[row].id : 0;
}

// A negative row means the last one. Ends by running the row's handler in every case, so callers
// need not refresh comment, files and buttons themselves.
void TPostepowanieEtapyForm::focusHistoryRow(int row)
{
    // With an empty history there is no index to set, yet the comment, files and buttons still
    // have to be cleared.
    if (EtapyModel->rowCount() == 0) {
        EtapyViewFocusedRecordChanged();
        return;
    }
    const int target = row < 0 ? EtapyModel->rowCount() - 1 : row;
    EtapyView->setCurrentIndex(EtapyModel->index(target, 0));
    EtapyView->scrollTo(EtapyModel->index(target, 0));
    // setCurrentIndex signals nothing when the row is already the current one, so the handler is
    // called outright.
    EtapyViewFocusedRecordChanged();
}

// Everything that hangs on the focused history row is set here: the comment and its heading, the
// data pages, the button for changing the person, and the files. With no row it clears them.
void TPostepowanieEtapyForm::EtapyViewFocusedRecordChanged()
{
    const int row = selectedRow(EtapyView);
    const HistoryRow *focused = row >= 0 && row < m_history.size() ? &m_history[row] : nullptr;
    const bool current = focused && focused->id == CurrentStage.StageId;
    // The focused row is the current stage, the stage belongs to a person and not to a position,
    // and the user may act.
    const bool mine = current && CurrentStage.UserId > 0 && isHandler();
    CommentsAndDataPageControl->setTabText(
        0, TranslateText(focused && focused->kind == OpeningRow ? QStringLiteral("Opis wstępny postępowania")
                         : mine                                 ? QStringLiteral("Mój komentarz")
                                                                : QStringLiteral("Komentarz")));
    // Read-only comes first so that the text set below does not reach m_comment as if it were
    // typed.
    KomentarzMemo->setReadOnly(true);
    // On returning to his own stage the handler finds what he typed, not the older stored comment.
    KomentarzMemo->setPlainText(mine && m_commentEdited ? m_comment : focused ? focused->comment : QString());
    KomentarzMemo->setReadOnly(!mine || !FormEditable());
    KomentarzMemo->setStyleSheet(mine ? QString() : QStringLiteral("QPlainTextEdit { background: rgb(255, 253, 244); }"));
    // The current stage of someone else is not shown before it is finished; a label stands in
    // place of the comment.
    const bool hidden = current && !mine;
    showDataPages(mine);
    CommentsAndDataPageControl->setVisible(!hidden);
    BrakPodgladuLabel->setVisible(hidden);
    const bool notKindOneTwo = focused && focused->kind != OpeningRow && focused->kind != PlannedStage;
    const bool pathEditor = context().session.CheckPrivEdit(kPathRight);
    // The handler himself may pass the stage on this way only as an administrator; anyone else
    // needs the right to edit the path.
    ZmienOsobeBtn->setEnabled(FormEditable() && current && notKindOneTwo && _path_action > 0 && !GetTaskBtn->isVisible()
                              && ((mine && context().isAdmin()) || (!mine && pathEditor)));
    // Last, because it ends in refreshFileButtons, which compares the focused row with the current
    // stage.
    loadFiles();
}

// Decides on the path buttons. The base condition shuts out the current handler: the path is
// changed by others than the one whose stage is running.
void TPostepowanieEtapyForm::refreshPathButtons()
{
    const int row = selectedRow(SzablonView);
    const PathRow *focused = row >= 0 && row < m_path.size() ? &m_path[row] : nullptr;
    const bool base = FormEditable() && _template_path_action > 0 && !GetTaskBtn->isVisible()
                      && !IsCurrentUserActor(CurrentStage.UserId);
    const auto &session = context().session;
    // Accepted stages and the running one keep their place and cannot be deleted.
    const bool movable = focused && focused->id > 0 && !focused->accepted && focused->id != _postepowania_osoby_id;
    AddEtapBtn->setEnabled(base && session.CheckPrivAdd(kPathRight));
    // Opening a stage needs only the right to see it; EditEtapBtnClick decides whether it may be
    // changed.
    EditEtapBtn->setEnabled(focused && session.CheckPriv(kPathRight) && _template_path_action > 0
                            && !GetTaskBtn->isVisible());
    DeleteEtapBtn->setEnabled(base && session.CheckPrivDelete(kPathRight) && movable);
    UpBtn->setEnabled(base && session.CheckPrivEdit(kPathRight) && movable && row > 0);
    // The first row cannot go up nor the last down: of four rows, row 3 fails because 3 + 1 is not
    // below 4.
    DownBtn->setEnabled(base && session.CheckPrivEdit(kPathRight) && movable && row + 1 < m_path.size());
}

void TPostepowanieEtapyForm::SzablonViewFocusedRecordChanged()
{
    refreshPathButtons();
}

// Rereads the document and the stage after a change made outside this window's fields, then
// focuses the planned stage that was focused before.
void TPostepowanieEtapyForm::reload()
{
    // Taken before loadStage empties the path.
    const int path = focusedPathId();
    // The document's fields are read again first, since the status, type and template are taken
    // from them.
    LocalQuery.load(context().db, kTable, id(), QStringLiteral("no"));
    loadStage();
    // When no stage was focused, the running one is.
    for (int r = 0; r < m_path.size(); ++r)
        if (m_path[r].id == (path > 0 ? path : _postepowania_osoby_id))
            SzablonView->setCurrentIndex(SzablonModel->index(r, 0));
}

void TPostepowanieEtapyForm::AddEtapBtnClick()
{
    if (!AddEtapBtn->isEnabled())
        return;
    // The menu offers users or positions. When the query finds no position to offer, the user
    // picker opens at once.
    QSqlQuery q = db::execute(context().db,
                              QStringLiteral("select exists (select 1 from roles where sys_deleted = 'no' and icon = 0)"),
                              {}, db::Access::Read);
    if (q.next() && q.value(0).toBool())
        AddEtapMenu->popup(AddEtapBtn->mapToGlobal(QPoint(0, AddEtapBtn->height())));
    else
        addPathStages(false);
}

// Adds a planned stage for each picked user, or one for a picked position, then focuses the last.
void TPostepowanieEtapyForm::addPathStages(bool positions)
{
    if (!AddEtapBtn->isEnabled())
        return;
    QList<int> picked;
    if (!positions)
        picked = PickUsers ? PickUsers() : QList<int>();
    else if (const int position = PickPosition ? PickPosition() : 0; position > 0)
        picked << position;
    if (picked.isEmpty())
        return;
    // A column name cannot be bound as a value, so it is put into the text; it is one of these two
    // constants. The other column is left out of the insert.
    const QString column = positions ? QStringLiteral("stanowisko_id") : QStringLiteral("uzytkownik_id");
    int last = 0;
    // Each stage is stored by its own statement. After an error, last still names the one stored
    // before it, so the path is refreshed and shows what was added.
    try {
        for (const int handler : std::as_const(picked)) {
            QSqlQuery q = db::execute(context().db,
                                      QStringLiteral("insert into postepowania_osoby (dokument_id, %1, tryb_dodania, "
                                                     "sys_user, sys_deleted) values (?, ?, 4, ?, 'no') returning id")
                                          .arg(column),
                                      {id(), handler, context().userId()});
            if (q.next())
                last = q.value(0).toInt();
        }
    } catch (const std::exception &e) {
        context().showError(e);
    }
    if (last == 0)
        return;
    // Only the path and the progress are read again, not the whole stage, so a comment being typed
    // is kept.
    m_snapshot = ReadStageSnapshot(id(), context().db);
    loadPath();
    showProgress();
    for (int r = 0; r < m_path.size(); ++r)
        if (m_path[r].id == last)
            SzablonView->setCurrentIndex(SzablonModel->index(r, 0));
    refreshPathButtons();
}

// Opens the focused planned stage through the function the context supplies, and does nothing when
// it has none. The stage is passed for viewing when editing is not allowed.
void TPostepowanieEtapyForm::EditEtapBtnClick()
{
    const int stage = focusedPathId();
    if (stage <= 0 || _template_path_action == 0 || !context().editPlannedStage)
        return;
    const int row = selectedRow(SzablonView);
    // An accepted stage can still be opened, but only for viewing. The row is valid here because a
    // positive stage id was found through it.
    bool editable = FormEditable() && context().session.CheckPrivEdit(kPathRight) && !m_path[row].accepted;
    // For the running stage there is more to fulfil unless the user is an administrator: he is not
    // its handler, the stage is of the planned kind, and it is still with the person the path
    // names.
    if (stage == _postepowania_osoby_id && !context().isAdmin())
        editable = editable && !IsCurrentUserActor(CurrentStage.UserId) && CurrentStage.Kind == PlannedStage
                   && m_path[row].userId == CurrentStage.UserId;
    if (context().editPlannedStage(this, QStringLiteral("postepowania_osoby"), stage, editable))
        reload();
}

void TPostepowanieEtapyForm::DeleteEtapBtnClick()
{
    const int row = selectedRow(SzablonView);
    if (!DeleteEtapBtn->isEnabled() || row < 0)
        return;
    if (!confirmed(QStringLiteral("Czy na pewno chcesz usunąć wybraną pozycję?")))
        return;
    try {
        // The condition on acceptance guards a stage accepted after the grid was loaded: it is
        // then not deleted, and the reload shows it.
        db::execute(context().db, QStringLiteral("delete from postepowania_osoby where id = ? and akceptacja = 'no'"),
                    {m_path[row].id});
    } catch (const std::exception &e) {
        context().showError(e);
    }
    reload();
}

// Moves the focused stage by one place, -1 up and 1 down, by exchanging the ordering values with
// its neighbour: 10 and 20 become 20 and 10.
void TPostepowanieEtapyForm::moveStage(int step)
{
    const int row = selectedRow(SzablonView);
    const int other = row + step;
    if (row < 0 || other < 0 || other >= m_path.size())
        return;
    const PathRow &a = m_path[row];
    const PathRow &b = m_path[other];
    // A stage still to come cannot be put before an accepted or the running one.
    if (step < 0 && (b.accepted || b.id == _postepowania_osoby_id))
        return;
    try {
        QSqlDatabase conn = context().db;
        // Both updates or neither: one alone would leave two stages with the same ordering. The
        // copied QSqlDatabase is the same connection, so the rollback below acts on this
        // transaction.
        conn.transaction();
        db::execute(conn, QStringLiteral("update postepowania_osoby set ordering = ? where id = ?"), {b.ordering, a.id});
        db::execute(conn, QStringLiteral("update postepowania_osoby set ordering = ? where id = ?"), {a.ordering, b.id});
        conn.commit();
    } catch (const std::exception &e) {
        context().db.rollback();
        context().showError(e);
    }
    // a refers into m_path, which reload replaces, so the id is copied first.
    const int moved = a.id;
    reload();
    for (int r = 0; r < m_path.size(); ++r)
        if (m_path[r].id == moved)
            SzablonView->setCurrentIndex(SzablonModel->index(r, 0));
}

void TPostepowanieEtapyForm::GetTaskBtnClick()
{
    if (m_mode != TakeOverMode)
        return;
    if (!confirmed(QStringLiteral("Czy na pewno chcesz przyjąć to zadanie?")))
        return;
    // An empty answer means the stage was taken over. The window reloads after a refusal too,
    // since the stage may no longer be as shown.
    const QString refused = TakeOverStage(id(), CurrentStage.StageId, context().userId(), context().db);
    if (!refused.isEmpty())
        warning(refused);
    reload();
}

// Hands the current stage to another person. It works on the current stage only, so that row must
// be the focused one.
void TPostepowanieEtapyForm::ZmienOsobeBtnClick()
{
    if (!ZmienOsobeBtn->isEnabled() || focusedHistoryId() != CurrentStage.StageId)
        return;
    const QList<int> picked = users::pickUsers(context(), this);
    if (picked.isEmpty())
        return;
    const QString refused =
        ChangeStageHandler(id(), CurrentStage.StageId, picked.first(), context().userId(), context().db);
    if (!refused.isEmpty())
        warning(refused);
    reload();
}

// Gathers the facts on which the details' editing depends and leaves the decision to
// DocumentDetailsEditable. At level 0 the details do not open at all.
void TPostepowanieEtapyForm::MetryczkaBtnClick()
{
    if (_document_details_action == 0)
        return;
    DetailsRule rule;
    rule.windowEditable = FormEditable();
    rule.documentDetailsAction = _document_details_action;
    rule.takeOverHidden = !GetTaskBtn->isVisible();
    rule.administrator = context().isAdmin();
    rule.initiator = IsCurrentUserActor(m_snapshot.initiator);
    rule.anyStageRight = context().session.CheckPriv(QStringLiteral("postepowanie_edycja_metryczki_na_dowolnym_etapie"));
    rule.currentHandler = IsCurrentUserActor(CurrentStage.UserId);
    QSqlQuery type = db::execute(context().db,
                                 QStringLiteral("select coalesce(postepowanie_edycja_metryczki, 0), "
                                                "edycja_metryczki_takze_poza_etapem = 'yes' from typy_dokumentow "
                                                "where id = ?"),
                                 {fieldValue(QStringLiteral("typ_dokumentu_id")).toInt()}, db::Access::Read);
    rule.typeRule = type.next() ? type.value(0).toInt() : 0;
    // isValid says whether the query stands on a row; without the type's row the flag stays false.
    rule.alsoOutsideStage = type.isValid() && type.value(1).toBool();
    // The last active stage of the path: the greatest ordering, and of equal ones the newest.
    QSqlQuery last = db::execute(context().db,
                                 QStringLiteral("select dbo.GetUser(stanowisko_id, uzytkownik_id) from "
                                                "postepowania_osoby where dokument_id = ? and sys_deleted = 'no' and "
                                                "etap_aktywny = 'yes' order by ordering desc, id desc limit 1"),
                                 {id()}, db::Access::Read);
    rule.lastStageHandler = last.next() && IsCurrentUserActor(last.value(0).toInt());

    documents::TDokumentyNowyForm details(context(), this);
    details.DisableScript = true;
    // The same document is open in this window at that moment, so the details window's own check
    // for that is switched off.
    details.CheckRecordOpened = false;
    details.SetFormEditable(DocumentDetailsEditable(rule));
    if (!details.SetId(id(), 0, kTable))
        return;
    details.SetFields();
    // The number, type or template may have changed, and captions, fields and script depend on
    // them.
    if (details.showModal() == QDialog::Accepted)
        reload();
}

void TPostepowanieEtapyForm::ZadaniaBtnClick()
{
    // The script's level and the right to the tasks module are both needed, also when the button
    // is still enabled.
    if (_tasks_action <= 0 || !context().session.CheckPriv(QStringLiteral("moduly_zadania")))
        return;
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("ZadaniaPostepowaniaForm"));
    dialog.setWindowTitle(TranslateText(QStringLiteral("Zadania")));
    // The panel belongs to the dialog on the stack, so the embedded tasks go with it when the
    // method returns.
    auto *panel = new QWidget(&dialog);
    auto *box = new QVBoxLayout(&dialog);
    box->addWidget(panel);
    TZadaniaForm::embed(context(), panel, TaskOwner::Document, id());
    dialog.resize(900, 500);
    DialogService::instance().execModal(&dialog, [&dialog] { return dialog.exec(); });
}

// Collects what the user chose into one request, without touching the database for the stage
// itself. OkButtonClick adds the callbacks.
ActionRequest TPostepowanieEtapyForm::actionRequest() const
{
    ActionRequest r;
    r.documentId = id();
    r.userId = context().userId();
    // The stage as it was loaded and seen by the user, not read anew.
    r.shown = m_snapshot;
    // isHidden and not isVisible: in bulk acceptance the window is never shown, and isVisible
    // would be false for every control in it.
    r.wantsAction = !ChceWykonacAkcje->isHidden() && ChceWykonacAkcje->isChecked();
    // checkedId is -1 with nothing checked; the request uses 0 for no action.
    r.action = m_options->checkedId() > 0 ? m_options->checkedId() : 0;
    r.person = DekretacjaNaDowolna->property("tag").toInt();
    r.earlierStage = DekretacjaNa->currentData().toInt();
    // No status is an invalid value, distinct from any id.
    r.statusId = DBstatus_dodatkowy_id->currentIndex() >= 0 ? DBstatus_dodatkowy_id->currentData() : QVariant();
    r.statusText = DBstatus_dodatkowy_id->currentText();
    r.bulk = AkceptacjaHurtowa;
    r.mayCancel = mayCancel();
    r.supervisor = m_supervisor;
    r.today = QDate::currentDate();
    r.caption = windowTitle();
    return r;
}

// The window's own save, inside the action's transaction: the comment of the
// current stage and the document's auxiliary status.
void TPostepowanieEtapyForm::saveDocument(const QSqlDatabase &db)
{
    // Written only when something was typed. m_comment is stored and not the memo's text, because
    // the memo may be showing another stage's comment.
    if (m_commentEdited && isHandler())
        db::execute(db, QStringLiteral("update postepowania_etapy set komentarz = ? where id = ?"),
                    {m_comment, CurrentStage.StageId});
    // No status becomes a null that still has the integer type of the column.
    const QVariant status = DBstatus_dodatkowy_id->currentIndex() >= 0 ? DBstatus_dodatkowy_id->currentData()
                                                                       : QVariant(QMetaType(QMetaType::Int));
    // The field is set only when it differs, so an untouched status does not count as a change of
    // the document.
    if (status != fieldValue(QStringLiteral("status_dodatkowy_id")))
        setFieldValue(QStringLiteral("status_dodatkowy_id"), status);
    SaveAddFields(true);
    // The callback returns nothing, so an exception is how the caller learns that the document was
    // not stored.
    if (!LocalQuery.post(db, kTable, context().userId(), false))
        throw std::runtime_error("lock");
}

// Runs the chosen action. The window closes only when it was done; otherwise it stays open for the
// user to go on.
void TPostepowanieEtapyForm::OkButtonClick()
{
    // In a window for viewing, OK means the same as leaving.
    if (!FormEditable() || m_mode <= 0) {
        reject();
        return;
    }
    ActionRequest request = actionRequest();
    // The callbacks and the script refer to this window; they live only as long as this call.
    request.saveDocument = [this](const QSqlDatabase &db) { saveDocument(db); };
    request.requiredFieldsFilled = [this] { return requiredFieldsFilled(); };
    Script script(*this);
    const ActionResult result = StageActions(context().db).run(request, script, DialogService::instance());
    switch (result.outcome) {
    // Stopped keeps what the user entered: nothing is reloaded.
    case ActionResult::Stopped:
        // The script's check refused: the current stage's data is where to look.
        if (result.refusedBy == QLatin1String("OnCheck"))
            focusHistoryRow(-1);
        return;
    // Refused means the stage has to be read again before another try, so typed data gives way to
    // the stored.
    case ActionResult::Refused:
        reload();
        return;
    case ActionResult::Done:
        break;
    }
    // saveDocument has stored the fields by now, so changes the query still holds are dropped
    // before closing.
    LocalQuery.discardChanges();
    CloseOK = true;
    // Tells the other windows about the changed document before this one closes, naming itself as
    // the source.
    context().events.notify(kTable, id(), fw::RecordChange::Changed, this);
    accept();
}

// A required additional field left empty: the current stage's data page
// shows it with the framework's message (nothing in bulk acceptance).
bool TPostepowanieEtapyForm::requiredFieldsFilled()
{
    // The first check is silent; the second, below, shows the message.
    if (CheckAddFieldsFilled(true))
        return true;
    if (!AkceptacjaHurtowa) {
        // The current stage's row is focused first, because only that brings up the data page
        // where the empty field is.
        focusHistoryRow(-1);
        CheckAddFieldsFilled(false);
    }
    return false;
}

// Sets the level of one kind of control for the script: 0 switches it off, and higher values widen
// it where the handlers tell them apart, as with the files.
void TPostepowanieEtapyForm::setControlAction(const QString &key, int value)
{
    static const QHash<QString, int TPostepowanieEtapyForm::*> actions{
        {QStringLiteral("files_add"), &TPostepowanieEtapyForm::_add_file_btn_action},
        {QStringLiteral("files_edit"), &TPostepowanieEtapyForm::_edit_file_btn_action},
        {QStringLiteral("files_delete"), &TPostepowanieEtapyForm::_delete_file_btn_action},
        {QStringLiteral("template_path"), &TPostepowanieEtapyForm::_template_path_action},
        {QStringLiteral("path"), &TPostepowanieEtapyForm::_path_action},
        {QStringLiteral("document_details"), &TPostepowanieEtapyForm::_document_details_action},
        {QStringLiteral("tasks"), &TPostepowanieEtapyForm::_tasks_action},
        {QStringLiteral("send_email"), &TPostepowanieEtapyForm::_send_email_action},
        {QStringLiteral("additional_info"), &TPostepowanieEtapyForm::_user_fields_action},
        {QStringLiteral("datasets"), &TPostepowanieEtapyForm::_datasets_action}};
    // Scripts do not restrict administrators.
    const auto found = actions.find(key);
    // A key not in the table is ignored.
    if (context().isAdmin() || found == actions.end())
        return;
    // The levels are read when buttons are refreshed, so everything depending on them is worked
    // out again. With files_add at 0, both adding and copying a file go out.
    this->*found.value() = value;
    EtapyViewFocusedRecordChanged();
    refreshPathButtons();
    MetryczkaBtn->setEnabled(_document_details_action > 0);
    ZadaniaBtn->setEnabled(_tasks_action > 0 && context().session.CheckPriv(QStringLiteral("moduly_zadania")));
    WyslijEmailBtn->setEnabled(!ChceWykonacAkcje->isHidden() && _send_email_action > 0);
}

// Carries out the commands that act on this window alone. False means the command is not one of
// them and ExternalScriptAction should try the shared ones; a known command gives true even when
// its parameters change nothing.
bool TPostepowanieEtapyForm::windowCommand(const QString &command, const QVariant &p1, const QVariant &p2,
                                           const QVariant &p3, QVariant &result)
{
    const int action = p1.toInt();
    // Guards the indexing of Opcje: an action number outside 1 to 9 is passed over.
    const bool option = action >= 1 && action <= 9;
    if (command == QLatin1String("DISABLEACTION")) {
        // The tick is taken off even when the number is not valid. This clears the choice, so a
        // disabled action cannot stay selected.
        ChceWykonacAkcje->setChecked(false);
        if (option && !m_disabledActions.contains(action)) {
            m_disabledActions << action;
            Opcje[action - 1]->hide();
        }
    } else if (command == QLatin1String("CHANGEACTION")) {
        // An empty caption keeps the one already shown.
        if (option && !p2.toString().isEmpty())
            Opcje[action - 1]->setText(p2.toString());
        // The third parameter fixes the person or stage for the action; 0 gives the choice back to
        // the user. It takes effect at the next click on the option.
        if (action >= AcceptToPerson && action <= AskOpinion)
            Dekretacje[size_t(action - 2)] = p3.toInt();
    } else if (command == QLatin1String("SETEXTSTATUS")) {
        // The status is found by its name, without surrounding spaces. An unknown name empties the
        // combo.
        QSqlQuery q = db::execute(context().db,
                                  QStringLiteral("select id from statusy_postepowan where sys_deleted = 'no' and "
                                                 "nazwa = ? order by ordering, id limit 1"),
                                  {p1.toString().trimmed()}, db::Access::Read);
        DBstatus_dodatkowy_id->setCurrentIndex(q.next() ? DBstatus_dodatkowy_id->findData(q.value(0)) : -1);
    } else if (command == QLatin1String("GETEXTSTATUS")) {
        result = DBstatus_dodatkowy_id->currentText();
    } else if (command == QLatin1String("DISABLEWINDOWCONTROL")) {
        const QString key = p1.toString();
        if (key == QLatin1String("template_path"))
            m_pathPanel->hide();
        else if (key == QLatin1String("files"))
            m_filesPanel->hide();
        else if (key == QLatin1String("dataset_footer")) {
            _dataset_footer_visible = false;
            Datasets->setFooterVisible(false);
        }
        else if (key == QLatin1String("status")) {
            // The flag serves later calls of SetActionMode, the loop the controls shown now.
            m_statusHidden = true;
            for (QWidget *w : {static_cast<QWidget *>(StatusLabel), static_cast<QWidget *>(DBstatus_dodatkowy_id),
                               static_cast<QWidget *>(ClearStatusBtn)})
                w->hide();
        }
    } else if (command == QLatin1String("SETCONTROLACTION")) {
        setControlAction(p1.toString(), p2.toInt());
    } else if (command == QLatin1String("SETCONTROLCAPTION")) {
        if (p1.toString() == QLatin1String("comment_tab"))
            CommentsAndDataPageControl->setTabText(0, p2.toString());
        else if (p1.toString() == QLatin1String("files_tab"))
            PlikiCaption->setText(p2.toString());
    } else if (command == QLatin1String("REFRESHFILELIST")) {
        // The history is read again as well, since its rows show whether files were changed.
        // Focusing the old row then reloads the copies.
        const int row = selectedRow(EtapyView);
        loadHistory();
        focusHistoryRow(row);
    } else {
        return false;
    }
    return true;
}

// The script's way back into the program. The window's own commands go first, the shared document
// commands after them.
QVariant TPostepowanieEtapyForm::ExternalScriptAction(const QString &AAction, const QVariant &Param1,
                                                      const QVariant &Param2, const QVariant &Param3)
{
    QVariant result;
    if (windowCommand(AAction, Param1, Param2, Param3, result))
        return result;
    // The commands the stage window shares with the document window.
    struct StageCommandWindow : documents::ScriptCommandWindow {
        explicit StageCommandWindow(TPostepowanieEtapyForm &form) : m_form(form) {}
        // Called by a shared command that changed the path; the grid is refilled and its buttons
        // follow.
        void refreshPath() override
        {
            m_form.loadPath();
            m_form.refreshPathButtons();
        }
        TPostepowanieEtapyForm &m_form;
    } window(*this);
    // The shared commands know the window only through this call, so the connection, document,
    // user and event are all handed over here.
    documents::ScriptCommandCall call;
    call.db = context().db;
    call.documentId = id();
    call.userId = context().userId();
    call.event = _event;
    call.params = {Param1, Param2, Param3};
    call.window = &window;
    // A command unknown here too gives an empty value instead of an error.
    return documents::ScriptCommands::documentCommands().run(AAction, call).value_or(QVariant());
}

} // namespace arvena::proceedings
