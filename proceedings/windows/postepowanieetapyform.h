#pragma once
#include "framework/windows/formclassform.h"
#include "proceedings/core/stageactions.h"
#include "proceedings/core/stagehistory.h"

#include <QList>

#include <array>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStandardItemModel;
class QTabWidget;
class QTableView;
class QToolButton;

namespace arvena::fw {
class AddFieldsGrid;
class DatasetTabs;
}

namespace arvena::proceedings {

// "Postępowanie": the record window of a running proceeding's document. It
// lists the history, the planned path and the file copies of the focused
// stage; the handler of the current stage comments it, picks one of the
// stage actions and confirms it with OK (the actions run through
// StageActions). A holder of the position that holds the stage takes it
// over; others look on.
class TPostepowanieEtapyForm : public fw::TFormClassForm {
    Q_OBJECT
public:
    TPostepowanieEtapyForm(fw::FrameworkContext &ctx, QWidget *owner);
    ~TPostepowanieEtapyForm() override;

    // Opens the window of a running proceeding modally, editable when `editable`.
    static int open(fw::FrameworkContext &ctx, QWidget *owner, int documentId, bool editable);

    // Bulk acceptance: the window of one proceeding is prepared without
    // being shown, the first offered of actions 1, 6 and 8 is chosen and OK
    // pressed; nothing is asked or shown. True when the proceeding moved on.
    static bool AcceptInBulk(fw::FrameworkContext &ctx, int documentId);

    void SetFields() override;
    void OkButtonClick() override;

    bool IsCurrentUserActor(int handler) const;
    void SetActionMode(int mode);
    int actionMode() const { return m_mode; }
    // The options shown, in their order from the top.
    QList<int> shownOptions() const;

    void ChceWykonacAkcjePropertiesChange();
    void Opcja1Click(int tag);
    void WstawOsobeBtnClick();
    void WybierzOsobeBtnClick();
    void ClearStatusBtnClick();
    void GetTaskBtnClick();
    void ZmienOsobeBtnClick();
    void MetryczkaBtnClick();
    void ZadaniaBtnClick();
    void DeleteEtapBtnClick();
    // "Dodaj etap": with positions to choose from, the menu of users and
    // positions; otherwise the users at once.
    void AddEtapBtnClick();
    // Adds the users (or one position) picked as planned stages at the end
    // of the path.
    void UsersItemClick() { addPathStages(false); }
    void RolesItemClick() { addPathStages(true); }
    void EditEtapBtnClick();
    void UpBtnClick() { moveStage(-1); }
    void DownBtnClick() { moveStage(+1); }
    void EtapyViewFocusedRecordChanged();
    void AddFileBtnClick();
    void EditFileBtnClick();
    void DeleteFileBtnClick();
    void CopyFileBtnClick();
    void CancelFileChangesBtnClick();
    void SzablonViewFocusedRecordChanged();
    void WyslijEmailBtnClick();
    // The type script's "OnLoadFile" for copy `AFileId` named `AFileName`,
    // or for every changed copy of history row `ASubId`; a copy the script
    // says nothing about is no longer marked changed.
    void FileLoadedEvent(const QString &AFileName, int AFileId, int ASubId);
    // A row of an embedded data set was added, changed or deleted: the
    // script's event with the data set's name and the row.
    void ExecuteScript(const QString &AEventName, const QString &ATableName, int ARecordId);
    // Stores files dropped on the window as copies of the current stage;
    // the ids stored (none when the user may not add copies).
    QList<int> dropFiles(const QStringList &paths);
    // The pickers of "Dodaj etap"; tests put their own.
    std::function<QList<int>()> PickUsers;
    std::function<int()> PickPosition;

    // The script's commands: the window's own (options, presets, status,
    // controls, captions), then those on the proceeding's rows.
    QVariant ExternalScriptAction(const QString &AAction, const QVariant &Param1, const QVariant &Param2,
                                  const QVariant &Param3) override;

    // Chooses a person for the person box (a user id, or minus a position id).
    void setChosenPerson(int handler);
    // Focuses a history row (-1: the current stage).
    void focusHistoryRow(int row);

    proceedings::CurrentStage CurrentStage;
    int _postepowania_osoby_id = 0;
    // Script presets of actions 2, 3, 4 and 5.
    std::array<int, 4> Dekretacje{};
    int _add_file_btn_action = 1;
    int _edit_file_btn_action = 3;
    int _delete_file_btn_action = 2;
    int _template_path_action = 1;
    int _path_action = 1;
    int _document_details_action = 2;
    int _tasks_action = 1;
    int _send_email_action = 1;
    int _user_fields_action = 1;
    int _datasets_action = 1;
    // The data-set pages shown from now on show their footer sums.
    bool _dataset_footer_visible = true;
    bool AkceptacjaHurtowa = false;

    QTabWidget *CommentsAndDataPageControl;
    QPlainTextEdit *KomentarzMemo;
    QLabel *BrakPodgladuLabel;
    QTableView *SzablonView;
    QTableView *EtapyView;
    QTableView *PlikiView;
    QStandardItemModel *SzablonModel;
    QStandardItemModel *EtapyModel;
    QStandardItemModel *PlikiModel;
    QLabel *SzablonCaption;
    QLabel *EtapyCaption;
    QLabel *PlikiCaption;
    QPushButton *AddEtapBtn;
    QPushButton *EditEtapBtn;
    QPushButton *DeleteEtapBtn;
    QToolButton *UpBtn;
    QToolButton *DownBtn;
    QPushButton *ZmienOsobeBtn;
    QPushButton *AddFileBtn;
    QPushButton *EditFileBtn;
    QPushButton *DeleteFileBtn;
    QPushButton *CopyFileBtn;
    QPushButton *CancelFileChangesBtn;
    QCheckBox *ChceWykonacAkcje;
    QList<QRadioButton *> Opcje; // Opcja1 .. Opcja9
    QLabel *WybierzLabel;
    QComboBox *DekretacjaNa;
    QLineEdit *DekretacjaNaDowolna;
    QToolButton *WstawOsobeBtn;
    QToolButton *WybierzOsobeBtn;
    QLabel *StatusLabel;
    QComboBox *DBstatus_dodatkowy_id;
    QToolButton *ClearStatusBtn;
    QPushButton *GetTaskBtn;
    QProgressBar *PasekPostepu;
    QPushButton *MetryczkaBtn;
    QPushButton *ZadaniaBtn;
    QPushButton *WyslijEmailBtn;
    QMenu *AddEtapMenu;
    QAction *UsersItem;
    QAction *RolesItem;
    QWidget *DaneUzupelniajaceTab; // "Dane uzupełniające"
    fw::AddFieldsGrid *AddFields;
    QWidget *ZbioryDanychTab; // "Zbiory danych"
    fw::DatasetTabs *Datasets;
    bool IsAddFieldsEdited = false;

protected:
    int ScriptDocumentId() const override { return id(); }
    void FormActivation() override;
    bool CheckAdditionalFields() override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    class Script;
    QWidget *buildCommentArea();
    QWidget *buildPathArea();
    QWidget *buildFilesArea();
    QWidget *buildActionPanel();
    QWidget *buildDataPages();
    void loadDatasetTabs();
    // Shows or hides the data pages for the focused history row.
    void showDataPages(bool mine);
    bool mayAddCopies() const;
    // Opens copy `copyId` (0: a new one) of the focused history row in the
    // stage file window; after OK the copies and the history are read again.
    void openStageFile(int copyId, bool editable);
    // The copies and the history read again, copy `copyId` focused.
    void copiesChanged(int copyId);
    void addPathStages(bool positions);
    void showProgress();
    QString documentNumber() const;
    QString templateName() const;
    bool requiredFieldsFilled();
    // A script event of the additional-fields page (`edits`: marks the data edited first).
    void fieldsEvent(const QString &event, const QString &row, bool edits);
    void loadStage();
    void loadHistory();
    void loadPath();
    void loadFiles();
    void loadStatuses();
    void loadEarlierStages();
    void loadScript();
    void setCaptions();
    void refreshPathButtons();
    void refreshFileButtons();
    int focusedCopyId() const;
    // After a change of the copies: the history and the copies read again.
    void filesChanged(const QString &refusal);
    void clearChoice();
    void moveStage(int step);
    void reload();
    bool isHandler() const;
    bool mayCancel() const;
    // A supervisor opened this proceeding through the start request "S".
    bool openedBySupervisor() const;
    int focusedHistoryId() const;
    int focusedPathId() const;
    void saveDocument(const QSqlDatabase &db);
    ActionRequest actionRequest() const;

    bool windowCommand(const QString &command, const QVariant &p1, const QVariant &p2, const QVariant &p3,
                       QVariant &result);
    void setControlAction(const QString &key, int value);

    StageSnapshot m_snapshot;
    bool m_supervisor = false; // openedBySupervisor() when the stage was loaded
    QWidget *m_pathPanel = nullptr;
    QWidget *m_filesPanel = nullptr;
    QList<int> m_disabledActions;
    bool m_statusHidden = false;
    QList<HistoryRow> m_history;
    QList<PathRow> m_path;
    QList<StageFileRow> m_files;
    QButtonGroup *m_options = nullptr;
    QWidget *m_optionsBox = nullptr;
    QString m_comment;     // the current stage's comment as edited
    bool m_commentEdited = false;
    int m_mode = ViewMode;
    int m_shownFieldsWidth = 0; // the captions' width as the user's setting gave it
};

} // namespace arvena::proceedings
