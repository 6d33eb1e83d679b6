#pragma once

#include "app/features/preferences/ui/settings_widgets.h"

#include <QJsonObject>

namespace quorin::preferences {

// The content theme of mail bodies, each mail account's colour, the user's signatures with
// their editor, and each account's default signature.
class MailSettingsPage : public SettingsPage {
    Q_OBJECT
public:
    MailSettingsPage(std::shared_ptr<PreferenceHooks> hooks, bool singlePane, QWidget *parent = nullptr);
    ~MailSettingsPage() override;

    // The signature shown in the editor, if any.
    std::optional<qint64> selectedSignature() const { return m_selected; }
    // The named timer an edit of the shown signature waits on before it is stored.
    static constexpr char kSignatureEditTag[] = "update_signature";

protected:
    void build(QVBoxLayout *column) override;
    bool showsChangeOfRecords() const override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void addSignatureLists(QVBoxLayout *column, const QJsonObject &user);
    void createSignature();
    void deleteSelectedSignature();
    void select(std::optional<qint64> number);
    void editSignature(qint64 number, const QString &html);
    void writePendingEdit();
    // What the page shows of the records, the signatures' texts left out: an edit in the
    // editor changes nothing else on the page, and the editor must stay as it is.
    QJsonObject shownState() const;

    std::optional<qint64> m_selected;
    QJsonObject m_shown;
    // The editor outlives the page's rebuilds while its signature stays selected.
    QPointer<QWidget> m_editor;
    qint64 m_editorNumber = -1;
    QPointer<QWidget> m_selector;
    std::optional<std::pair<qint64, QString>> m_pendingEdit;
};

} // namespace quorin::preferences
