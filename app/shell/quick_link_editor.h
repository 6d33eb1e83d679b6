#pragma once

#include "app/features/auth/data/user_entity.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QLineEdit;

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::ui {
class QuorinButton;
}

namespace quorin::shell {

class QuickLinkLookups;

// The typed address as the editor stores it: "https://" in front when it has no web
// scheme, a leading "www." dropped. None unless it is an absolute web address (http or
// https) with a host under a top-level domain, no underscore in the host and no fragment.
std::optional<QString> completeQuickLink(const QString &typed);

// The entry an editor opens on; an editor without a link adds a new entry.
struct QuickLinkEditorFields {
    std::optional<QString> title;
    std::optional<QString> link;
    std::optional<QString> favicon;
    // The entry's position in the full list.
    std::optional<int> index;
};

// What the editor holds and does, apart from how it looks.
class QuickLinkEditorModel : public QObject {
    Q_OBJECT
public:
    QuickLinkEditorModel(state::ProviderContainer &providers, QuickLinkEditorFields fields, QObject *parent = nullptr);
    ~QuickLinkEditorModel() override;

    bool isEditMode() const { return m_fields.link.has_value(); }
    const std::optional<QString> &link() const { return m_link; }
    const std::optional<QString> &title() const { return m_title; }
    const std::optional<QString> &favicon() const { return m_favicon; }
    bool isLoading() const { return m_loading; }
    // Confirm needs a valid address and no lookup running.
    bool canConfirm() const { return m_link && !m_loading; }

    // Every change of the link field: completes and checks the text, then looks up the
    // page's title and icon. Answers for an address that is no longer the current one are
    // dropped, so a slow page cannot overwrite a later one.
    void onLinkChanged(const QString &text);
    // The user typed in the title field.
    void setTitle(const QString &title);

    // Stores the entry (an edited one moves to the end of the list); false when nothing
    // was stored.
    bool confirm();
    // Removes the edited entry; false when there is none.
    bool remove();

Q_SIGNALS:
    void changed();
    // A lookup replaced the title: the title field shows it.
    void titleReplaced(const QString &title);

private:
    void startLookups(const QString &link);
    // One of the address's two lookups answered: the editor is loading until both have.
    void lookupEnded();
    // The current list, less the entry this editor opened on.
    QList<QuickLink> linksWithoutEditedEntry() const;

    state::ProviderContainer &m_providers;
    QuickLinkEditorFields m_fields;
    std::shared_ptr<QuickLinkLookups> m_lookups;
    std::optional<QString> m_link;
    std::optional<QString> m_title;
    std::optional<QString> m_favicon;
    bool m_loading = false;
    // Answers of lookups for an earlier address (or an earlier typing of this one) are
    // dropped.
    quint64 m_lookupGeneration = 0;
    int m_pendingLookups = 0;
};

// The popup in which a quick link is added, edited or deleted: an action bar over a form
// with the address, the page's icon and the title.
class QuickLinkEditor : public QWidget {
    Q_OBJECT
public:
    QuickLinkEditor(state::ProviderContainer &providers, QuickLinkEditorFields fields = {}, QWidget *parent = nullptr);
    ~QuickLinkEditor() override;

    QuickLinkEditorModel *model() const { return m_model; }
    QLineEdit *linkField() const { return m_linkField; }
    QLineEdit *titleField() const { return m_titleField; }
    ui::QuorinButton *deleteButton() const { return m_delete; }
    ui::QuorinButton *confirmButton() const { return m_confirm; }
    ui::QuorinButton *cancelButton() const { return m_cancel; }

    void confirmQuickLink();
    void deleteQuickLink();

private:
    void refresh();
    static void closePopup();

    QuickLinkEditorModel *m_model;
    QLineEdit *m_linkField;
    QLineEdit *m_titleField;
    ui::QuorinButton *m_delete = nullptr;
    ui::QuorinButton *m_confirm;
    ui::QuorinButton *m_cancel;
    QWidget *m_faviconArea;
    QWidget *m_faviconContent = nullptr;
    std::optional<QString> m_shownFavicon;
    bool m_shownLoading = false;
};

} // namespace quorin::shell
