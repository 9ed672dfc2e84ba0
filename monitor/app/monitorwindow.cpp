/*
 * Shows the waiting proceedings and due tasks in two lists fed by the models of MonitorMain, and
 * hands the user's choices back to it. The constructor only builds the widgets; attach then
 * supplies the models, delegates, snooze menu and connections, and the double click handlers and
 * menu entries rely on the pointer it stores. Counter changes arrive by signal. The Minimalizuj
 * button, the minimised state and a close request all end in ApplicationEventsMinimize, while
 * showFromTray brings the window back centred.
 */
#include "monitor/app/monitorwindow.h"

#include "monitor/core/monitortexts.h"
#include "platform/system/controlstrings.h"
#include "platform/system/dialogservice.h"
#include "shell/core/translation/translation.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace arvena::monitor {

namespace {

constexpr int MinimumCellHeight = 25;

const QColor SelectedGrey(222, 222, 222);

// A cell keeps its own colours when its row is selected: the row only gets
// the grey background.
class CellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Draws in three layers: background, content, then the line at the bottom edge. The background
    // is chosen from the original option, and only the copy loses the selected and focus states;
    // otherwise the style would paint its own highlight and text colour over the grey. Subclasses
    // override paintCell alone and so keep the same background and line.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyleOptionViewItem plain(option);
        painter->fillRect(option.rect, option.state & QStyle::State_Selected ? SelectedGrey : QColor(Qt::white));
        plain.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        paintCell(painter, plain, index);
        // Horizontal lines only.
        painter->save();
        painter->setPen(QColor(228, 228, 228));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }

protected:
    virtual void paintCell(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
    {
        QStyledItemDelegate::paint(painter, option, index);
    }
};

// The progress cell: a bar (orange above 50 %, light blue up to it) under
// the value.
class ProgressDelegate : public CellDelegate {
public:
    using CellDelegate::CellDelegate;

protected:
    void paintCell(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The bar expects a percentage. With 40 in a cell 105 pixels wide it gets 40 / 100.0 * 100
        // = 40 pixels in light blue; 50 is still light blue and 51 is orange. A value that doesn't
        // convert to a number counts as 0 and draws no bar, but the text is drawn all the same.
        const int value = index.data(ProgressRole).toInt();
        const QRect r = option.rect;
        painter->save();
        const int width = qRound(value / 100.0 * (r.width() - 5));
        painter->fillRect(QRect(r.left() + 2, r.top() + 2, width, r.height() - 5),
                          value > 50 ? QColor(255, 148, 40) : QColor(108, 189, 255));
        painter->setPen(Qt::black);
        const QRect text = r.adjusted(2, 2, -4, -4);
        painter->drawText(text, Qt::AlignCenter,
                          option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, text.width()));
        painter->restore();
    }
};

// Row icons: 1 not yet opened, 2 past its signal or validity date, 3 under way.
class IconDelegate : public CellDelegate {
public:
    using CellDelegate::CellDelegate;

protected:
    void paintCell(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        static const QColor colours[] = {QColor(0, 102, 204), QColor(206, 0, 0), QColor(60, 160, 60)};
        // The role holds text; an empty or non-numeric one converts to 0. The range test keeps the
        // index within the three colours, and a cell outside it shows just its background and
        // line.
        const int which = index.data(IconRole).toString().toInt();
        if (which < 1 || which > 3)
            return;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setBrush(colours[which - 1]);
        painter->setPen(Qt::NoPen);
        // The circle leaves 12 pixels of the smaller side free: a cell 26 wide and 25 high gives d
        // = 25 - 12 = 13. It sits near the right edge, centred vertically.
        const int d = qMin(option.rect.height(), option.rect.width()) - 12;
        painter->drawEllipse(QRect(option.rect.right() - d - 4, option.rect.center().y() - d / 2, d, d));
        painter->restore();
    }
};

// A list that says so when it is empty.
class ListView : public QTableView {
public:
    using QTableView::QTableView;

protected:
    void paintEvent(QPaintEvent *event) override
    {
        // The base class paints first, so the notice lies on top of the empty area. A view without
        // a model counts as empty too. Painting goes to the viewport because that is the surface a
        // scroll area draws its content on.
        QTableView::paintEvent(event);
        if (model() && model()->rowCount() > 0)
            return;
        QPainter painter(viewport());
        painter.setPen(QColor(128, 128, 128));
        painter.drawText(viewport()->rect().adjusted(0, 8, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
                         ControlText(ControlFamily::Grid, u"<No data to display>"));
    }
};

QTableView *listView(QWidget *parent, const char *name)
{
    auto *view = new ListView(parent);
    view->setObjectName(QLatin1String(name));
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setShowGrid(false);
    view->setAlternatingRowColors(false);
    view->setStyleSheet(QStringLiteral("QTableView { background: white; }"));
    // A view does not take ownership of its delegate, so the parent given here is what deletes it.
    // Delegates set for single columns in attach take precedence over this one.
    view->setItemDelegate(new CellDelegate(view));
    view->verticalHeader()->hide();
    view->verticalHeader()->setMinimumSectionSize(MinimumCellHeight);
    view->verticalHeader()->setDefaultSectionSize(MinimumCellHeight);
    view->horizontalHeader()->setSectionsMovable(false);
    view->horizontalHeader()->setSectionsClickable(false);
    // Rows stay in model order. The double click handlers use the view's row number directly as an
    // index into the model's rows, so sorting through a proxy would make them act on the wrong
    // record.
    view->setSortingEnabled(false);
    view->setWordWrap(false);
    return view;
}

// Automatic widths: the columns share the width in the given proportions.
void shareWidths(QTableView *view, std::initializer_list<std::pair<int, int>> stretches)
{
    // A stretch of 0 marks a column of fixed width, which the caller must set itself, as attach
    // does with 26 pixels for Ikona.
    QHeaderView *header = view->horizontalHeader();
    for (const auto &[column, stretch] : stretches)
        header->setSectionResizeMode(column, stretch == 0 ? QHeaderView::Fixed : QHeaderView::Stretch);
}

} // namespace

TMainForm::TMainForm(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(MonitorTitle());
    // CustomizeWindowHint switches off the default title bar controls, so only those listed here
    // appear. A close request can still come from the system, for instance by keyboard, and
    // closeEvent deals with it.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowMaximizeButtonHint | Qt::WindowStaysOnTopHint);
    setMinimumSize(1000, 500);
    // The window is still hidden, so Qt holds the resize event back until the first show. That is
    // why resizeEvent can use m_proceedingsView, although the view is created only below.
    resize(1061, 561);

    m_proceedingsView = listView(this, "DBView");
    m_tasksView = listView(this, "ZadaniaView");
    m_snoozeButton = new QPushButton(Translate(QStringLiteral("Przypomnij")), this);
    m_snoozeButton->setObjectName(QStringLiteral("CloseBtn"));
    m_minimiseButton = new QPushButton(Translate(QStringLiteral("Minimalizuj")), this);
    m_minimiseButton->setObjectName(QStringLiteral("Close2Btn"));
    m_minimiseButton->setDefault(true);
    auto *hint = new QLabel(
        Translate(QStringLiteral("Kliknij dwukrotnie na danej pozycji aby wywołać przypisaną do niej akcję")), this);
    hint->setAlignment(Qt::AlignCenter);
    m_snoozeMenu = new QMenu(this);
    m_snoozeMenu->setObjectName(QStringLiteral("SnoozeMenu"));

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(heading(Translate(QStringLiteral("Postępowania wymagające mojego działania")),
                              m_proceedingsCounter, "ProceedingsCounterLabel"));
    layout->addWidget(m_proceedingsView, 1);
    layout->addWidget(heading(Translate(QStringLiteral("Zadania do wykonania")), m_tasksCounter, "TasksCounterLabel"));
    layout->addWidget(m_tasksView, 1);
    auto *bar = new QHBoxLayout;
    bar->addWidget(m_snoozeButton);
    bar->addWidget(hint, 1);
    bar->addWidget(m_minimiseButton);
    layout->addLayout(bar);
    m_minimiseButton->setFocus();
}

// Builds a bold title with its counter at the right edge. The counter label is handed back through
// the reference, so the member pointer passed in stays null until this call, and updateCounters
// must not run before it. The box belongs to the window and both labels to the box.
QWidget *TMainForm::heading(const QString &text, QLabel *&counter, const char *counterName)
{
    auto *box = new QWidget(this);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 4, 0, 0);
    auto *label = new QLabel(text, box);
    QFont bold = label->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.15);
    label->setFont(bold);
    counter = new QLabel(QStringLiteral("0"), box);
    counter->setObjectName(QLatin1String(counterName));
    counter->setFont(bold);
    row->addWidget(label, 1);
    row->addWidget(counter);
    return box;
}

// Meant to be called once: a second call would add the snooze entries and the connections again.
// The object behind the pointer must stay alive as long as the window can react to the user, since
// the pointer is stored without ownership.
void TMainForm::attach(MonitorMain *main)
{
    m_main = main;
    // The models come before the column settings below, because a header has no sections to
    // configure until its view has a model.
    m_proceedingsView->setModel(&main->proceedingsModel());
    m_tasksView->setModel(&main->tasksModel());
    m_proceedingsView->setItemDelegateForColumn(ProceedingsModel::ProcentPostepu, new ProgressDelegate(this));
    m_proceedingsView->setItemDelegateForColumn(ProceedingsModel::Ikona, new IconDelegate(this));
    shareWidths(m_proceedingsView, {{ProceedingsModel::Ikona, 0},
                                    {ProceedingsModel::Nazwa, 90},
                                    {ProceedingsModel::EtapNazwa, 50},
                                    {ProceedingsModel::EtapStatus, 50},
                                    {ProceedingsModel::Opis, 90},
                                    {ProceedingsModel::DataEtapu, 40},
                                    {ProceedingsModel::ProcentPostepu, 30}});
    m_proceedingsView->setColumnWidth(ProceedingsModel::Ikona, 26);
    // The same limit as in resizeEvent, applied here as well because attaching the models does not
    // itself resize the window.
    m_proceedingsView->setColumnHidden(ProceedingsModel::Opis, width() <= 1200);
    shareWidths(m_tasksView, {{TasksModel::DataSygnalizacji, 26},
                              {TasksModel::TerminWykonania, 26},
                              {TasksModel::DodanePrzez, 40},
                              {TasksModel::Opis, 160}});
    for (const QString &caption : MonitorMain::SnoozeCaptions()) {
        // The tag is the number of entries already in the menu, so the captions get 0, 1, 2 and so
        // on. Snooze receives this position, which makes the order of SnoozeCaptions part of its
        // meaning.
        const int tag = int(m_snoozeMenu->actions().size());
        m_snoozeMenu->addAction(caption, this, [this, tag] { m_main->Snooze(tag); });
    }
    connect(m_snoozeButton, &QPushButton::clicked, this, [this] {
        // Opens the menu upwards, as the button sits at the bottom of the window. With the
        // button's lower edge at 500, a button 30 high and a menu 120 high, the menu starts at 500
        // - 150 = 350 and ends at 470, where the button begins.
        m_snoozeMenu->popup(m_snoozeButton->mapToGlobal(m_snoozeButton->rect().bottomLeft())
                            - QPoint(0, m_snoozeMenu->sizeHint().height() + m_snoozeButton->height()));
    });
    connect(m_minimiseButton, &QPushButton::clicked, main, &MonitorMain::ApplicationEventsMinimize);
    connect(m_proceedingsView, &QTableView::doubleClicked, this, &TMainForm::DBViewCellDblClick);
    connect(m_tasksView, &QTableView::doubleClicked, this, &TMainForm::ZadaniaViewCellDblClick);
    connect(main, &MonitorMain::countersChanged, this, &TMainForm::updateCounters);
    // A signal sent before the connection was made is lost, so the first numbers are taken from
    // the models.
    updateCounters(main->proceedingsModel().rowCount(), main->tasksModel().rowCount());
}

void TMainForm::updateCounters(int proceedings, int tasks)
{
    m_proceedingsCounter->setText(QString::number(proceedings));
    m_tasksCounter->setText(QString::number(tasks));
}

void TMainForm::focusFirstRows()
{
    for (QTableView *view : {m_proceedingsView, m_tasksView}) {
        // Setting the current cell also selects its whole row. An empty list is passed over and
        // keeps no current row.
        if (view->model() && view->model()->rowCount() > 0)
            view->setCurrentIndex(view->model()->index(0, 1));
    }
}

bool TMainForm::isShown() const
{
    // Qt counts a minimised window as visible, so both tests are needed.
    return isVisible() && !isMinimized();
}

void TMainForm::showFromTray()
{
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1061, 561);
    // Keeps a width the user has enlarged, but not beyond the screen. The height is set afresh:
    // 1040 available pixels give 728, while 600 would give 420 and is raised to 500.
    resize(qMin(qMax(1061, width()), screen.width()), qBound(500, qRound(screen.height() * 0.7), screen.height()));
    // Must follow the resize, since the window's centre is taken from its new size.
    move(screen.center() - rect().center());
    focusFirstRows();
    // This also ends the minimised state; changeEvent then sees a window that isn't minimised and
    // does not send it back to the tray.
    showNormal();
    raise();
    activateWindow();
    m_minimiseButton->setFocus();
}

void TMainForm::hideToTray()
{
    hide();
}

void TMainForm::setCaption(const QString &caption)
{
    setWindowTitle(caption);
}

int TMainForm::confirmedRow(QTableView *view, const QString &question) const
{
    // Works from the current row instead of the clicked index, so the public handlers can also be
    // called without a click. With no current row nothing is asked, and callers get the same -1 as
    // for No.
    const QModelIndex current = view->currentIndex();
    if (!current.isValid())
        return -1;
    const bool yes = DialogService::instance().question(TranslatePChar(question), MonitorTitle(),
                                                        DialogService::Yes | DialogService::No, DialogService::Yes)
                     == DialogService::Yes;
    return yes ? current.row() : -1;
}

void TMainForm::DBViewCellDblClick()
{
    const int row = confirmedRow(m_proceedingsView, QStringLiteral("Czy otworzyć wybrane postępowanie?"));
    if (row >= 0)
        m_main->OpenProceeding(m_main->proceedingsModel().rows().at(row).id);
}

void TMainForm::ZadaniaViewCellDblClick()
{
    const int row = confirmedRow(m_tasksView, QStringLiteral("Czy oznaczyć zadanie jako wykonane?"));
    if (row < 0)
        return;
    const auto &rows = m_main->tasksModel().rows();
    // Picks the row to go to afterwards: the one below, for the last row the one above, and 0 when
    // there is no other. With ids 7, 9 and 12, completing 9 passes 12 and completing 12 passes 9.
    // It is read before the call because the list may be different after it.
    const int neighbour = row + 1 < rows.size() ? rows.at(row + 1).id : (row > 0 ? rows.at(row - 1).id : 0);
    const int next = m_main->CompleteTask(rows.at(row).id, neighbour);
    // A negative result leaves the current row alone.
    if (next >= 0)
        m_tasksView->setCurrentIndex(m_tasksView->model()->index(next, TasksModel::Opis));
}

void TMainForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // This event also comes on maximising and restoring, hence the second test. Before attach
    // there is nobody to tell.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_main)
        m_main->ApplicationEventsMinimize();
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // Closing the window only puts it back into the tray; "Zakończ" ends the program.
    event->ignore();
    if (m_main)
        m_main->ApplicationEventsMinimize();
}

void TMainForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Opis needs room: at the initial width of 1061 it is hidden, and from 1201 it appears.
    m_proceedingsView->setColumnHidden(ProceedingsModel::Opis, width() <= 1200);
}

} // namespace arvena::monitor
