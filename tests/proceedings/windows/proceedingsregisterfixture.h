#pragma once
#include "proceedings/core/proceedingstart.h"
#include "proceedings/windows/postepowaniaform.h"
#include "tests/support/frameworkfixture.h"
#include "tests/support/registercontract.h"

#include <QTest>

// What the proceedings register's tests set up: proceedings being prepared
// and running, the register opened on a tab, and the names it lists.
namespace arvena::test::proceedingsregister {

inline const QString kModule = QStringLiteral("moduly_postepowania");

// A proceeding being prepared, by `creator`.
inline int addNew(FrameworkFixture &f, const QString &name, int creator, const QVariant &type = {})
{
    return f.insert(QStringLiteral("insert into dokumenty (nazwa, postepowanie_status, sys_user, nr_rejestracyjny, "
                                   "typ_dokumentu_id, data_dodania) values (?, 'new', ?, ?, ?, localtimestamp) "
                                   "returning id"),
                    {name, creator, QStringLiteral("DOK/") + name, type});
}

// A running proceeding of `creator` along `path` (user ids, or minus a
// position's), its first stage current.
inline int addRunning(FrameworkFixture &f, const QString &name, int creator, const QList<int> &path,
                      const QVariant &type = {})
{
    const int id = addNew(f, name, creator, type);
    proceedings::PrepareInitialPath(id, creator, f.db());
    proceedings::AddParticipants(id, path, f.db());
    const auto started = proceedings::StartProceeding(id, QDate::currentDate(), {}, f.db());
    Q_UNUSED(started);
    return id;
}

inline std::unique_ptr<proceedings::TPostepowaniaForm> openProceedings(FrameworkFixture &f, int tab = 0,
                                                                        fw::StartRequest *request = nullptr)
{
    f.ctx.startRequest = request;
    auto form = std::make_unique<proceedings::TPostepowaniaForm>(f.ctx, nullptr);
    fw::ListingConfig config;
    config.PermissionName = kModule;
    config.PermissionFilter = QStringLiteral("*+*");
    config.GridViewName = kModule;
    config.TableName = QStringLiteral("dokumenty");
    config.MultiSelect = true;
    config.FormClass = &proceedings::TPostepowaniaForm::createDocumentWindow;
    form->SetListing(config);
    form->TC->setCurrentIndex(tab);
    form->show();
    if (!QTest::qWaitFor([&] { return form->FormActivated; }))
        return nullptr;
    return form;
}

// The names listed, sorted and joined by " ".
inline QString listedNames(fw::TFormListingForm &form)
{
    QStringList names;
    for (int row = 0; row < form.GetRecordsCount(); ++row)
        names << form.LocalDS->value(row, QStringLiteral("nazwa")).toString();
    names.sort();
    return names.join(QLatin1Char(' '));
}

} // namespace arvena::test::proceedingsregister
