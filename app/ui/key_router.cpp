/*
 * Offers key events to scopes before the receiving widget sees them. An application event filter
 * records which keys are held, turns the Qt event into a KeyEventInfo and dispatches it for the
 * receiver's window. Presses and repeats go through the scopes in routingOrder until one handles
 * the key, which also consumes the Qt event; releases are offered to all scopes and not consumed.
 * Each scope applies its own conditions in handle(), reading the held keys and the focus snapshot
 * back from the router.
 */
#include "app/ui/key_router.h"

#include "app/ui/keyboard_reset.h"
#include "app/ui/root_host.h"
#include "app/ui/ui_globals.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QTextEdit>

#include <algorithm>
#include <optional>

namespace quorin::ui {

namespace {

int depthOf(const QWidget *widget)
{
    int depth = 0;
    for (const QWidget *w = widget; w; w = w->parentWidget())
        ++depth;
    return depth;
}

bool isAncestorOf(const QObject *ancestor, const QObject *child)
{
    // Starts at the parent, so an object is not its own ancestor; eventFilter relies on this to
    // tell a fresh delivery from one travelling upwards.
    for (const QObject *o = child ? child->parent() : nullptr; o; o = o->parent()) {
        if (o == ancestor)
            return true;
    }
    return false;
}

} // namespace

bool isTextEditingWidget(const QWidget *widget)
{
    if (!widget)
        return false;
    if (auto *line = qobject_cast<const QLineEdit *>(widget))
        return !line->isReadOnly();
    if (auto *text = qobject_cast<const QTextEdit *>(widget))
        return !text->isReadOnly();
    if (auto *plain = qobject_cast<const QPlainTextEdit *>(widget))
        return !plain->isReadOnly();
    // A spin box counts even when read-only, unlike the editors above.
    if (qobject_cast<const QAbstractSpinBox *>(widget))
        return true;
    return widget->testAttribute(Qt::WA_InputMethodEnabled);
}

TabKeyEventScope::TabKeyEventScope(QWidget *owner) : QObject(owner), m_owner(owner)
{
    KeyRouter::instance().addScope(this);
}

TabKeyEventScope::~TabKeyEventScope()
{
    KeyRouter::instance().removeScope(this);
}

void TabKeyEventScope::activate()
{
    m_active = true;
    if (onActivate)
        onActivate();
}

bool TabKeyEventScope::handle(const KeyEventInfo &info)
{
    if (!m_active)
        return false;
    if (!whileEditing) {
        QWidget *focus = KeyRouter::instance().focusAtDispatch();
        if (focus && focus != UiGlobals::shellFocusWidget() && isTextEditingWidget(focus)) {
            const QSet<LogicalKey> &held = KeyRouter::instance().pressedKeys();
            // Escape pressed alone takes the focus out of the field but is not handled; with Ctrl
            // also held the set has two keys and the focus stays. focusAtDispatch() still names
            // the field for the rest of this dispatch, so other scopes without whileEditing do not
            // act on the same Escape, only on a later one.
            if (info.kind == KeyEventInfo::Kind::down && held.size() == 1 && held.contains(LogicalKey::escape)
                && focus->hasFocus())
                focus->clearFocus();
            return false;
        }
    }
    if (!whileComposeOpen && UiGlobals::isComposeOpen())
        return false;
    if (tab && UiGlobals::currentTab() != tab)
        return false;
    switch (info.kind) {
    case KeyEventInfo::Kind::down: return onKeyDown && onKeyDown(info);
    case KeyEventInfo::Kind::repeat: return onKeyRepeat && onKeyRepeat(info);
    case KeyEventInfo::Kind::up:
        if (onKeyRelease)
            onKeyRelease();
        return false;
    }
    return false;
}

KeyRouter &KeyRouter::instance()
{
    // Never destroyed: it must outlive the application object.
    static auto *router = new KeyRouter;
    return *router;
}

void KeyRouter::install()
{
    // A call made before the application object exists leaves m_installed false, so a later call
    // can still install. The root part below runs on each call, because the root may be built
    // afterwards.
    if (!m_installed && qApp) {
        m_installed = true;
        qApp->installEventFilter(this);
        // A filter installed later (a web view's, a native dialog's) is asked first and may
        // swallow keys; after a keyboard reset the router is put back in front.
        static auto *reset = new ValueNotifier<int>::Subscription(keyboardResetNotifier().listen([this] {
            if (!qApp)
                return;
            qApp->removeEventFilter(this);
            qApp->installEventFilter(this);
        }));
        Q_UNUSED(reset);
        connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            // Later releases may go to another application, so keys held at this moment could look
            // held for ever.
            if (state != Qt::ApplicationActive)
                m_pressed.clear();
        });
        connect(&UiGlobals::instance(), &UiGlobals::popupClosed, this, [this] {
            // A copy, since onActivate may create or destroy scopes and so change m_scopes during
            // the loop.
            const auto scopes = m_scopes;
            for (const auto &scope : scopes) {
                if (scope)
                    scope->activate();
            }
        });
    }
    RootHost *root = UiGlobals::rootHost();
    if (root && m_watchedRoot != root) {
        m_watchedRoot = root;
        connect(root, &RootHost::routeRevealed, this, [this](Route *route) { onRouteRevealed(route); });
    }
}

void KeyRouter::onRouteRevealed(QObject *route)
{
    const auto scopes = m_scopes;
    for (const auto &scope : scopes) {
        if (scope && scope->owner() && UiGlobals::rootHost()
            && UiGlobals::rootHost()->routeOf(scope->owner()) == route)
            scope->activate();
    }
}

void KeyRouter::addScope(TabKeyEventScope *scope)
{
    m_scopes.append(scope);
}

void KeyRouter::removeScope(TabKeyEventScope *scope)
{
    m_scopes.removeAll(scope);
    m_scopes.removeAll(nullptr);
}

void KeyRouter::addBlocker(QWidget *layer)
{
    m_blockers.removeAll(nullptr);
    if (layer && !m_blockers.contains(layer))
        m_blockers.append(layer);
}

QList<TabKeyEventScope *> KeyRouter::routingOrder(QWidget *window) const
{
    RootHost *root = UiGlobals::rootHost();
    const bool rootWindow = root && root->window() == window;
    Route *top = rootWindow ? root->topRoute() : nullptr;
    // The highest route a visible blocker lies on: only routes above it keep their keys.
    std::optional<qsizetype> blockedUpTo;
    for (const QPointer<QWidget> &blocker : m_blockers) {
        if (!blocker || blocker->window() != window || !blocker->isVisible())
            continue;
        const qsizetype at = rootWindow ? root->routes().indexOf(root->routeOf(blocker)) : -1;
        blockedUpTo = std::max(blockedUpTo.value_or(-1), at);
        if (at < 0)
            return {}; // a blocker on no route covers the whole window
    }

    struct Candidate {
        TabKeyEventScope *scope;
        int group;
        int depth;
        int order;
    };
    QList<Candidate> candidates;
    int order = 0;
    for (const auto &scope : m_scopes) {
        ++order;
        if (!scope || !scope->owner() || scope->owner()->window() != window || !scope->owner()->isVisible())
            continue;
        int group = 0;
        if (rootWindow) {
            Route *route = root->routeOf(scope->owner());
            // With routes page, dialog, confirm and a blocker on the dialog (index 1), scopes on
            // indexes 0 and 1 are dropped and those on 2 stay. Window-level scopes and scopes on
            // no route are dropped at any blocker, as they have no place above it.
            if (blockedUpTo && (scope->windowLevel || !route || root->routes().indexOf(route) <= *blockedUpTo))
                continue;
            // Group 1 comes after the top route's own scopes, so a dialog's keys win over
            // window-wide ones; scopes on lower routes get nothing.
            if (scope->windowLevel || !route)
                group = 1;
            else if (route != top)
                continue;
        }
        candidates.append({scope.data(), group, depthOf(scope->owner()), order});
    }
    // Inner widgets come first, then the latest registration: depth 7 goes before depth 4, and at
    // equal depth order 5 before order 2. The order values differ, so no two candidates tie.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        if (a.group != b.group)
            return a.group < b.group;
        if (a.depth != b.depth)
            return a.depth > b.depth;
        return a.order > b.order;
    });
    QList<TabKeyEventScope *> out;
    for (const Candidate &c : candidates)
        out << c.scope;
    return out;
}

QWidget *KeyRouter::focusAtDispatch() const
{
    // During a dispatch this is the focus from before any handler ran, even if a handler has moved
    // it.
    return m_dispatchDepth > 0 ? m_dispatchFocus.data() : QApplication::focusWidget();
}

bool KeyRouter::dispatch(const KeyEventInfo &info, QWidget *window)
{
    // A scope may open a dialog that routes keys of its own; keep the outer snapshot.
    const QPointer<QWidget> outerFocus = m_dispatchFocus;
    if (m_dispatchDepth++ == 0)
        m_dispatchFocus = QApplication::focusWidget();
    const auto restore = qScopeGuard([this, outerFocus] {
        if (--m_dispatchDepth == 0)
            m_dispatchFocus = outerFocus;
    });
    if (info.kind == KeyEventInfo::Kind::up) {
        // Releases ignore window, visibility and routes, so a scope that acted on the press can
        // still finish when a dialog has opened in between.
        const auto scopes = m_scopes;
        for (const auto &scope : scopes) {
            if (scope)
                scope->handle(info);
        }
        return false;
    }
    const QList<TabKeyEventScope *> ordered = routingOrder(window);
    // Guarded before the first handler runs, since a handler may delete scopes later in the list.
    QList<QPointer<TabKeyEventScope>> guarded(ordered.begin(), ordered.end());
    std::optional<bool> fieldClaims;
    for (const auto &scope : guarded) {
        if (!scope)
            continue;
        // A window-level scope that works while typing still leaves the focused field the
        // keys it uses itself. (Scopes without whileEditing never act while a field is
        // focused, and must still see Escape to take the focus away.)
        if (scope->windowLevel && scope->whileEditing) {
            // Asked at most once per dispatch, and only when a scope needs it, as the question
            // sends an event to the field.
            if (!fieldClaims)
                fieldClaims = focusedFieldClaims(info);
            if (*fieldClaims)
                continue;
        }
        if (scope->handle(info))
            return true;
    }
    return false;
}

bool KeyRouter::focusedFieldClaims(const KeyEventInfo &info) const
{
    QWidget *focus = focusAtDispatch();
    // The snapshot may be out of date: a field whose focus an earlier scope took away claims
    // nothing.
    if (!info.event || !focus || focus == UiGlobals::shellFocusWidget() || !isTextEditingWidget(focus)
        || !focus->hasFocus())
        return false;
    // Fields claim the keys they use through the shortcut override, as they do against
    // Qt's own shortcuts.
    QKeyEvent probe(QEvent::ShortcutOverride, info.event->key(), info.event->modifiers(), info.event->text(),
                    info.event->isAutoRepeat(), ushort(info.event->count()));
    // Events start out accepted, so without this a field that leaves the probe alone would seem to
    // claim the key. The probe is a ShortcutOverride, which eventFilter lets pass, so it is not
    // routed itself.
    probe.ignore();
    QCoreApplication::sendEvent(focus, &probe);
    return probe.isAccepted();
}

void KeyRouter::track(const QKeyEvent &event, LogicalKey key)
{
    if (event.isAutoRepeat() || key == LogicalKey::none)
        return;
    if (event.type() == QEvent::KeyPress)
        m_pressed.insert(key);
    else
        m_pressed.remove(key);
    // A release missed while another application had the keyboard leaves a stale
    // modifier; the event's own modifier state corrects it.
    const Qt::KeyboardModifiers mods = event.modifiers();
    auto drop = [this](bool held, std::initializer_list<LogicalKey> keys) {
        if (held)
            return;
        for (LogicalKey k : keys)
            m_pressed.remove(k);
    };
    // Say Ctrl was let go in another application: a later K without ControlModifier turns
    // {controlLeft, K} into {K}. Presses of modifiers are skipped, so a key just inserted cannot
    // be dropped by its own event.
    if (event.type() == QEvent::KeyPress && !isModifierKey(key)) {
        drop(mods & Qt::ControlModifier, {LogicalKey::control, LogicalKey::controlLeft, LogicalKey::controlRight});
        drop(mods & Qt::ShiftModifier, {LogicalKey::shift, LogicalKey::shiftLeft, LogicalKey::shiftRight});
        drop(mods & Qt::AltModifier, {LogicalKey::alt, LogicalKey::altLeft, LogicalKey::altRight});
        drop(mods & Qt::MetaModifier, {LogicalKey::meta, LogicalKey::metaLeft, LogicalKey::metaRight});
    }
}

bool KeyRouter::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::ApplicationDeactivate) {
        m_pressed.clear();
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    // A key event that no widget accepts travels up the parents and passes this filter
    // once per parent; route it only the first time.
    if (event == m_lastEvent && type == m_lastType && m_lastReceiver && isAncestorOf(watched, m_lastReceiver)) {
        // Remembering this parent makes the next one up match as well. A later event can reuse the
        // address, which is why the type and the upward step are compared too.
        m_lastReceiver = watched;
        return false;
    }
    m_lastEvent = event;
    m_lastType = type;
    m_lastReceiver = watched;

    auto *keyEvent = static_cast<QKeyEvent *>(event);
    auto *widget = qobject_cast<QWidget *>(watched);
    // The window object gets a key before its widgets do; routing it there too would handle one
    // key twice.
    if (!widget)
        return false;
    const LogicalKey key = logicalKeyOf(*keyEvent);
    // Tracked before dispatch, because the Escape check in handle() expects the pressed key to be
    // in the set already.
    track(*keyEvent, key);
    KeyEventInfo info;
    info.key = key;
    info.text = keyEvent->text();
    info.event = keyEvent;
    if (type == QEvent::KeyRelease) {
        // A held key can yield pairs of release and press marked as auto-repeat; these releases
        // must not run onKeyRelease.
        if (keyEvent->isAutoRepeat())
            return false;
        info.kind = KeyEventInfo::Kind::up;
    } else {
        info.kind = keyEvent->isAutoRepeat() ? KeyEventInfo::Kind::repeat : KeyEventInfo::Kind::down;
    }
    return dispatch(info, widget->window());
}

} // namespace quorin::ui
