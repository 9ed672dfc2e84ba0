#pragma once
#include "documents/core/filetransfer.h"
#include "documents/windows/plikinowyform.h"
#include "storage/ini/meminifile.h"
#include "storage/memorystream.h"
#include "tests/documents/windows/documentfixture.h"

#include <QFile>
#include <QProgressBar>
#include <QTemporaryDir>

#include <functional>

// What the tests of stored files share: the file tables, files written to
// disk and stored in the database, and a run of a file record window.
namespace arvena::test::documents {

using arvena::documents::TPlikiNowyForm;
using arvena::documents::TransferMember;

// One file table as the tests meet it: its owner column and transfer members.
struct FileTable {
    QString table;
    QString ownerColumn;
    TransferMember load;
    TransferMember save;
};

inline const FileTable kDocumentFiles{QStringLiteral("pliki"), QStringLiteral("dokument_id"),
                                      TransferMember::PlikiDokumentuNowyLoadFile,
                                      TransferMember::PlikiDokumentuNowySaveFile};
inline const FileTable kContractorFiles{QStringLiteral("kontrahenci_pliki"), QStringLiteral("kontrahent_id"),
                                        TransferMember::PlikiKontrahentaNowyLoadFile,
                                        TransferMember::PlikiKontrahentaNowySaveFile};
inline const FileTable kTemplateFiles{QStringLiteral("szablony_postepowan_pliki"), QStringLiteral("szablon_id"),
                                      TransferMember::PlikiSzablonuNowyLoadFile,
                                      TransferMember::PlikiSzablonuNowySaveFile};
inline const FileTable kFileTemplates{QStringLiteral("szablony_dokumentow"), QString(),
                                      TransferMember::SzablonyDokumentowNowyLoadFile,
                                      TransferMember::SzablonyDokumentowNowySaveFile};

inline const FileTable kStageFiles{QStringLiteral("postepowania_etapy_pliki"), QStringLiteral("postepowanie_etap_id"),
                                   TransferMember::PlikiEtapuPostepowaniaNowyLoadFile,
                                   TransferMember::PlikiEtapuPostepowaniaNowySaveFile};

inline const FileTable &fileTable(const QString &table)
{
    for (const FileTable *t : {&kDocumentFiles, &kContractorFiles, &kTemplateFiles, &kFileTemplates, &kStageFiles})
        if (t->table == table)
            return *t;
    return kDocumentFiles;
}

inline QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return {};
    return path;
}

inline TransferFlag transfer(FrameworkFixture &f, TransferMember member, int id, TMemoryStream &stream)
{
    arvena::documents::EventLoopWaiter waiter;
    arvena::documents::FileTransfer transfer(f.db(), KeyProfiles(TMemIniFile()), waiter);
    transfer.setPauseMs(0);
    arvena::documents::TransferFlags flags;
    const auto &descriptor = arvena::documents::transferDescriptor(member);
    return descriptor.operation == arvena::documents::TransferDescriptor::Operation::Load
               ? transfer.load(member, id, 0, stream, flags)
               : transfer.save(member, id, 0, stream, flags);
}

// A stored file of `owner` in `table` holding `content`.
inline int addStoredFile(FrameworkFixture &f, const QString &table, int owner, const QString &fileName,
                         const QByteArray &content)
{
    const FileTable &t = fileTable(table);
    const QString ownerPart = t.ownerColumn.isEmpty() ? QString() : t.ownerColumn + QStringLiteral(", ");
    const int id = f.insert(QStringLiteral("insert into %1 (%2nazwa, nazwa_pliku, sys_user) values (%3'Plik', ?, 0) "
                                           "returning id")
                                .arg(table, ownerPart, t.ownerColumn.isEmpty() ? QString() : QStringLiteral("?, ")),
                            t.ownerColumn.isEmpty() ? QVariantList{fileName} : QVariantList{owner, fileName});
    TMemoryStream stream(content);
    transfer(f, t.save, id, stream);
    return id;
}

inline QByteArray storedContent(FrameworkFixture &f, const QString &table, int id)
{
    TMemoryStream target;
    transfer(f, fileTable(table).load, id, target);
    return target.bytes();
}

// Opens a record window of the family as its list does (id 0: a new file of
// `owner`), plays the user with `act` in its modal loop; the window's result,
// -1 when it could not be opened or stayed open.
inline int runFileWindow(FrameworkFixture &f, TPlikiNowyForm &form, int id, int owner,
                         const std::function<void(TPlikiNowyForm *)> &act)
{
    form._ModuleName = kModule;
    form.transfer().setPauseMs(0);
    if (!form.SetId(id, owner, form.kind().table, QStringLiteral("Pliki")))
        return -1;
    form.SetFields();
    return contract::playModal(f.answerer, form, [&] {
        if (QTest::qWaitFor([&] { return !form.FilesTransferPB->isVisible(); }))
            act(&form);
    });
}

// The desktop's program as the tests play it: it runs until told to stop.
class FakeLauncher : public arvena::documents::EditorLauncher {
public:
    class FakeEditor : public Editor {
    public:
        explicit FakeEditor(FakeLauncher &launcher) : m_launcher(launcher) {}
        bool isRunning() override { return m_launcher.running; }

    private:
        FakeLauncher &m_launcher;
    };
    std::unique_ptr<Editor> start(const QString &path) override
    {
        opened = path;
        running = true;
        return std::make_unique<FakeEditor>(*this);
    }
    QString opened;
    bool running = false;
};

inline QStringList boxTexts(const FrameworkFixture &f)
{
    QStringList texts;
    for (const auto &box : f.answerer.boxes())
        texts.append(box.text);
    return texts;
}

} // namespace arvena::test::documents
