#pragma once
#include "framework/windows/formlistingform.h"

#include <QStringList>
#include <QVariantList>

#include <functional>

namespace arvena::documents {

// True when no row of the file table `table` satisfying `condition` ("?"
// bound to `params`) has its content in transfer. Otherwise tells the user
// (`message`: empty for the general text, "-" for none, else the caller's
// translated text) and lets only an administrator go on, after a question;
// "-" refuses without asking.
bool CheckFilesInTransfer(fw::FrameworkContext &ctx, const QString &table, const QString &condition,
                          const QVariantList &params, const QString &message = {});

// The files of one document, inside the document window: files dropped from
// the desktop or chosen on disk are stored at once, each as a new row; a file
// whose content is in transfer is not deleted.
class TPlikiDokumentuForm : public fw::TFormListingForm {
    Q_OBJECT
public:
    TPlikiDokumentuForm(fw::FrameworkContext &ctx, QWidget *owner);

    // The list of document `documentId`'s files, docked in `panel`;
    // read-only unless `editable`.
    static TPlikiDokumentuForm *embed(fw::FrameworkContext &ctx, QWidget *panel, int documentId, bool editable,
                                      const QString &windowIdentifier);

    // Stores each path as a new file of the document, in order; one that
    // cannot be stored is skipped (`warn`: after a warning). The ids stored.
    QList<int> addFiles(const QStringList &paths, bool warn);
    void DeleteButtonClick() override;
    // "Wczytaj wiele plików z dysku...".
    void WczytajWielePlikowClick();

    using FilesChooser = std::function<QStringList(QWidget *parent)>;
    void setFilesChooser(FilesChooser chooser) { m_chooseFiles = std::move(chooser); }

    QString WindowIdentifier;

signals:
    // A file was stored as row `id` (its name without folder).
    void fileAdded(const QString &fileName, int id);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    FilesChooser m_chooseFiles;
};

} // namespace arvena::documents
