/*
 * Builds a read-only window that lists a document's stage history and shows the focused stage's
 * comment below the list. The static open creates the form, loads the record and only then fills
 * and shows it. SetFields reads the history into m_history and adds one grid row per entry in the
 * same order, so a row number in the grid is also the index of its entry. The focus handler
 * depends on that match to find the comment.
 */
#include "proceedings/windows/archiwalnepostepowanieetapyform.h"

#include "proceedings/core/stageactions.h"
#include "proceedings/windows/stagegrids.h"
#include "shell/core/translation/translation.h"

#include <QBoxLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

#include <cmath>

namespace arvena::proceedings {

namespace {
// Zero-based place of "Status" in the header list below; it has to move with that column when
// columns are added or reordered.
constexpr int kStatusColumn = 5;
}

TArchiwalnePostepowanieEtapyForm::TArchiwalnePostepowanieEtapyForm(fw::FrameworkContext &ctx, QWidget *owner)
    : fw::TFormClassForm(ctx, owner)
{
    setObjectName(QStringLiteral("ArchiwalnePostepowanieEtapyForm"));
    setWindowTitle(TranslateText(QStringLiteral("Szczegóły postępowania")));
    PC->tabBar()->hide();
    LeftPanel->hide(); // no data import here
    auto *box = new QVBoxLayout(firstPage());
    EtapyModel = new QStandardItemModel(this);
    setGridHeaders(EtapyModel, {QStringLiteral("Początek etapu"), QStringLiteral("Imię i nazwisko"),
                                QStringLiteral("Dział"), QStringLiteral("Stanowisko"), QStringLiteral("Nazwa etapu"),
                                QStringLiteral("Status"), QStringLiteral("Akceptacja")});
    EtapyView = stageGrid(firstPage(), QStringLiteral("EtapyView"), EtapyModel, 24);
    // A sort would reorder the grid but not m_history, and the memo would then show another
    // stage's comment.
    EtapyView->setSortingEnabled(false);
    EtapyView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    EtapyView->setColumnHidden(kStatusColumn, true);
    KomentarzLabel = new QLabel(firstPage());
    KomentarzLabel->setObjectName(QStringLiteral("KomentarzLabel"));
    KomentarzMemo = new QPlainTextEdit(firstPage());
    KomentarzMemo->setObjectName(QStringLiteral("KomentarzMemo"));
    KomentarzMemo->setReadOnly(true);
    box->addWidget(EtapyView, 3);
    box->addWidget(KomentarzLabel);
    box->addWidget(KomentarzMemo, 1);
    OkButton->hide();
    // Sixty percent of the free screen area: 1920 x 1040 gives 1152 x 624, with a minimum of 1122
    // x 594. Without a primary screen the default size stays.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSize area = screen->availableSize();
        const QSize size(int(std::lround(area.width() * 0.6)), int(std::lround(area.height() * 0.6)));
        resize(size);
        setMinimumSize(size - QSize(30, 30));
    }
    connect(EtapyView->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TArchiwalnePostepowanieEtapyForm::EtapyViewFocusedRecordChanged);
}

void TArchiwalnePostepowanieEtapyForm::open(fw::FrameworkContext &ctx, QWidget *owner, int documentId)
{
    TArchiwalnePostepowanieEtapyForm form(ctx, owner);
    form.CheckRecordOpened = false;
    form.SetFormEditable(false);
    // When the record cannot be set, the form is destroyed on return without having been shown.
    if (!form.SetId(documentId, 0, QStringLiteral("dokumenty")))
        return;
    form.SetFields();
    form.showModal();
}

void TArchiwalnePostepowanieEtapyForm::SetFields()
{
    fw::TFormClassForm::SetFields();
    m_history = ReadHistory(id(), true, context().db);
    // Removes the rows but keeps the headers, so a repeated call does not list the history twice.
    EtapyModel->removeRows(0, EtapyModel->rowCount());
    for (const HistoryRow &r : m_history) {
        const QColor background = r.filesChanged ? QColor(255, 206, 206) : QColor();
        const QColor text = historyTextColour(r.kind);
        // A stage still held by a position when the proceeding ended has no name.
        const QString name = r.userId < 0 ? QString() : r.handlerName;
        EtapyModel->appendRow({gridCell(gridStamp(r.started), background, text), gridCell(name, background, text),
                               gridCell(r.department, background, text), gridCell(r.position, background, text),
                               gridCell(r.stageName, background, text), gridCell(r.status, background, text),
                               gridCell(acceptanceMark(r.accepted == QLatin1String("yes")), background, text)});
    }
    EtapyView->resizeColumnsToContents();
    EtapyView->horizontalHeader()->setStretchLastSection(true);
    if (!m_history.isEmpty())
        EtapyView->setCurrentIndex(EtapyModel->index(0, 0));
    // Called directly as well, because an empty history sets no current row and so gives no
    // signal; the caption and the memo still have to be reset.
    EtapyViewFocusedRecordChanged();
}

void TArchiwalnePostepowanieEtapyForm::EtapyViewFocusedRecordChanged()
{
    const int row = EtapyView->currentIndex().isValid() ? EtapyView->currentIndex().row() : -1;
    // A missing current row counts as -1 and yields no entry, which leaves the memo empty under
    // the general caption.
    const HistoryRow *focused = row >= 0 && row < m_history.size() ? &m_history[row] : nullptr;
    KomentarzLabel->setText(TranslateText(focused && focused->kind == OpeningRow
                                              ? QStringLiteral("Opis wstępny postępowania")
                                              : QStringLiteral("Komentarz")));
    KomentarzMemo->setPlainText(focused ? focused->comment : QString());
}

} // namespace arvena::proceedings
