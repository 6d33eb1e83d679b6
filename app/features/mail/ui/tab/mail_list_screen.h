#pragma once

#include "app/features/mail/data/mail_entity.h"
#include "app/features/mail/data/mail_enums.h"
#include "app/ui/key_router.h"

#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class QStackedWidget;

namespace quorin::state {
class ProviderContainer;
}

namespace quorin::ui {
class KeyedItemListView;
class TextLabel;
class QuorinButton;
class SearchField;
}

namespace quorin::mail_ui {

class PaneWidthSave;

// The pseudo item whose details pane is the multi-select bar.
inline constexpr char kMultipleSelectKey[] = "multiple_select";

// The main area of the mail tab: the merged list of the label's mails (one row per
// thread) with the opened thread, the multi-select bar or "No email selected." beside it.
class MailListScreen : public QWidget {
    Q_OBJECT
public:
    MailListScreen(state::ProviderContainer &providers, QString labelId, std::optional<QString> accountEmail,
                   QWidget *parent = nullptr);
    ~MailListScreen() override;

    const QString &labelId() const { return m_labelId; }
    const std::optional<QString> &accountEmail() const { return m_accountEmail; }
    const QList<MailEntity> &rows() const { return m_rows; }
    const QStringList &multiSelection() const { return m_selection; }
    std::optional<QString> openedItemId() const;
    ui::KeyedItemListView *listView() const { return m_view; }
    // The context menu of the last right click, while it is open.
    QMenu *contextMenu() const { return m_menu; }

    void openMailItem(const QString &id);
    void toggleMailSelection(const QStringList &ids);
    void clearMailSelection();
    void closeMailDetails();
    bool handleMailListKeyDown(const ui::KeyEventInfo &info, bool query);
    bool handleMailListKeyRepeat(const ui::KeyEventInfo &info, bool query);

    // The mails of the rows whose message id is selected.
    QList<MailEntity> selectedMails() const;

    // The search: the field in place of the header, a search on submitting it (nothing
    // runs while typing), and the label's own list again once it is closed.
    void openMailSearch();
    void submitMailSearch(const QString &text);
    void closeMailSearch();
    const std::optional<QString> &searchQuery() const { return m_query; }
    ui::SearchField *searchField() const;
    ui::QuorinButton *searchButton() const;

    // Empties the label ("TRASH", "SPAM") or discards every draft ("DRAFT") of the accounts
    // the list shows; their counts of the label go to zero once it is done.
    QCoro::Task<> emptyMailFolder(QString labelId);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void showState();
    void tapRow(int index);
    bool navigate(const ui::KeyEventInfo &info, bool query);
    bool multiSelectKey(const ui::KeyEventInfo &info, bool query);
    void openContextMenu(int row, const QPoint &globalPos);
    void perform(MailRightClickOptionType item, const QList<MailEntity> &targets);
    void beforeOpen(const QString &key);
    QWidget *buildMultiSelectBar();
    bool searchIsOpen() const;
    void buildHeader();
    const MailEntity *rowOf(const QString &id) const;
    // The tour's create-task step shows the sample thread it is about: it opens as soon
    // as the list holds it.
    void followTourStep();
    void openTourThread();

    state::ProviderContainer &m_providers;
    QString m_labelId;
    std::optional<QString> m_accountEmail;
    QList<MailEntity> m_rows;
    QStringList m_selection;
    ui::KeyedItemListView *m_view;
    QStackedWidget *m_masterStack = nullptr;
    QWidget *m_statePanel = nullptr;
    ui::TextLabel *m_stateText = nullptr;
    ui::QuorinButton *m_retry = nullptr;
    ui::TabKeyEventScope *m_keys;
    std::optional<QString> m_query;
    QPointer<ui::SearchField> m_searchField;
    QPointer<ui::QuorinButton> m_searchButton;
    std::optional<bool> m_headerInSearch;
    QHash<QString, QString> m_accountColors;
    std::unique_ptr<PaneWidthSave> m_widthSave;
    QPointer<QMenu> m_menu;
    Qt::KeyboardModifiers m_pressModifiers;
    bool m_tourThreadPending = false;
    std::vector<std::shared_ptr<void>> m_subscriptions;
};

} // namespace quorin::mail_ui
