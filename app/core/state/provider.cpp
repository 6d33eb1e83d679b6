/*
 * Keeps a graph of lazily built elements, one per provider key, and rebuilds or disposes them as
 * dependencies and listeners change. A change marks direct dependents dirty and those beyond them
 * maybe stale; when the outermost batch ends, a flush rebuilds the stale ones that have active
 * listeners, and the rest wait for ensureFresh. Losing a listener, a dependent or a keep-alive
 * link queues an auto-dispose check that runs from the event loop. The container owns the
 * elements, while subscriptions and links hold weak references and may outlive them. Nothing here
 * locks, so one container belongs to one thread.
 */
#include "app/core/state/provider.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>
#include <unordered_map>

namespace quorin::state {

// Owned by the element's listener list and watched weakly by the subscription. The listener's type
// is erased here; the caller of notifyChanged knows how to call it.
struct ProviderSubscription::Record {
    ElementBase *element = nullptr;
    std::shared_ptr<void> listener;
    bool active = true;
};

void ProviderSubscription::close()
{
    if (auto record = m_record.lock()) {
        // Cleared before the removal, because notifyChanged may be walking a snapshot that still
        // holds this record.
        record->active = false;
        if (ElementBase *element = record->element)
            element->removeListener(record.get());
    }
    m_record.reset();
}

bool ProviderSubscription::isActive() const
{
    const auto record = m_record.lock();
    return record && record->active && record->element;
}

void KeepAliveLink::close()
{
    // The element holds the counter, so a successful lock shows that m_element still exists. The
    // reset below makes a second close do nothing, so each link lowers the count once.
    if (auto counter = m_counter.lock()) {
        --*counter;
        m_element->container().scheduleAutoDisposeCheck(*m_element);
    }
    m_counter.reset();
}

namespace {

template<typename Container, typename Value>
void eraseValue(Container &container, const Value &value)
{
    container.erase(std::remove(container.begin(), container.end(), value), container.end());
}

// One failing callback must not stop the rest of a notification or disposal, so its exception ends
// here as a warning.
void runGuarded(const QString &what, const std::function<void()> &callback)
{
    try {
        callback();
    } catch (...) {
        qWarning("state: %s threw: %s", qPrintable(what), qPrintable(describeException(std::current_exception())));
    }
}

} // namespace

// ---------------------------------------------------------------------------------

ElementBase::ElementBase(ProviderContainer &container, const ProviderBase &provider)
    : m_container(container),
      m_name(provider.name()),
      m_key(provider.key()),
      m_autoDispose(provider.isAutoDispose()),
      m_ref(std::make_unique<Ref>(*this))
{
}

ElementBase::~ElementBase()
{
    // A notification snapshot can keep a record alive longer than the element; cleared like this,
    // it is skipped and its subscription reads as inactive.
    for (const auto &record : m_listeners) {
        record->element = nullptr;
        record->active = false;
    }
}

// Brings the element up to date, rebuilding only when needed. Say B depends on A, and C on B: a
// change of A makes B dirty and C maybe stale. Reading C refreshes B first; if B's value stays
// equal, C is never marked dirty and returns without a build.
void ElementBase::ensureFresh()
{
    if (m_built && !m_dirty && m_maybeStale && !m_building) {
        // Cleared before the loop, so a mark that arrives while the dependencies refresh is kept.
        m_maybeStale = false;
        // A dependency whose rebuild changes its value marks this element dirty; one that
        // rebuilds to an equal value leaves it as it is.
        const auto dependencies = m_dependencies;
        for (ElementBase *dependency : dependencies) {
            if (m_dirty || !m_built)
                break;
            // Refreshing one dependency can set off a flush that rebuilds this element, so entries
            // of the copied list that are no longer dependencies are passed over.
            if (std::find(m_dependencies.begin(), m_dependencies.end(), dependency) != m_dependencies.end())
                dependency->ensureFresh();
        }
    }
    if (m_built && !m_dirty)
        return;
    // During a first build m_built is still false, so a read that comes back round to this element
    // ends here instead of recursing without end.
    if (m_building)
        throw StateError(QStringLiteral("%1 depends on itself").arg(m_name));
    // The old build's callbacks, subscriptions and dependency links go before the new build
    // registers its own.
    if (m_built)
        disposeState();
    m_building = true;
    // The flags are cleared before the build, since clearing them afterwards would lose an
    // invalidation made during it.
    m_dirty = false;
    m_maybeStale = false;
    const bool failedBefore = bool(m_buildError);
    m_buildError = nullptr;
    try {
        performBuild(*m_ref);
    } catch (...) {
        // A failed build still counts as built, so it is not tried again until something marks the
        // element dirty.
        m_buildError = std::current_exception();
    }
    m_building = false;
    m_built = true;
    // A failed build, or the first good one after a failure, changes what a dependent
    // reads without a change of state telling it.
    if (m_buildError || failedBefore) {
        // Without the batch, the first markDirty could start a flush before the other dependents
        // are marked.
        m_container.beginBatch();
        const auto dependents = m_dependents;
        for (ElementBase *dependent : dependents)
            dependent->markDirty();
        m_container.endBatch();
    }
    // Dependencies finish building first, so disposal in reverse order goes from the
    // dependents to what they depend on.
    if (m_creationOrder == 0)
        m_creationOrder = m_container.nextCreationOrder();
}

void ElementBase::markDirty()
{
    // An unbuilt element has no state to go stale, and a dirty one has already told its
    // dependents.
    if (m_dirty || !m_built)
        return;
    m_dirty = true;
    const auto dependents = m_dependents;
    for (ElementBase *dependent : dependents)
        dependent->markMaybeStale();
    m_container.scheduleFlush();
}

void ElementBase::markMaybeStale()
{
    // The return also ends the walk where paths meet: in a diamond, the shared dependent passes
    // the mark on once.
    if (m_dirty || m_maybeStale || !m_built)
        return;
    m_maybeStale = true;
    const auto dependents = m_dependents;
    for (ElementBase *dependent : dependents)
        dependent->markMaybeStale();
}

bool ElementBase::hasListeners() const
{
    return std::any_of(m_listeners.begin(), m_listeners.end(), [](const auto &record) { return record->active; });
}

// Undoes what the last build registered, both before a rebuild and at disposal. Each list is moved
// to a local first, so a callback that adds to it does not disturb the loop.
void ElementBase::disposeState()
{
    auto callbacks = std::move(m_onDispose);
    m_onDispose.clear();
    for (const auto &callback : callbacks)
        runGuarded(m_name + QStringLiteral(" onDispose"), callback);
    auto owned = std::move(m_ownedSubscriptions);
    m_ownedSubscriptions.clear();
    owned.clear();
    clearDependencies();
}

void ElementBase::invalidateSelf()
{
    if (!m_built)
        return;
    if (m_building) {
        // Invalidated from its own build: rebuild once this build is done.
        m_dirty = true;
        m_container.scheduleFlush();
        return;
    }
    markDirty();
}

void ElementBase::addDependency(ElementBase &dependency)
{
    // A dependency read twice in one build is linked once, so both lists hold a single entry for
    // the pair.
    if (std::find(m_dependencies.begin(), m_dependencies.end(), &dependency) != m_dependencies.end())
        return;
    m_dependencies.push_back(&dependency);
    dependency.m_dependents.push_back(this);
}

void ElementBase::addOnDispose(std::function<void()> callback)
{
    m_onDispose.push_back(std::move(callback));
}

KeepAliveLink ElementBase::keepAlive()
{
    ++*m_keepAlive;
    return KeepAliveLink(this, m_keepAlive);
}

void ElementBase::notifyChanged(const std::function<void(const void *listener)> &callListener)
{
    // Dependents are only marked here; they rebuild after this element's listeners ran.
    m_container.beginBatch();
    const auto dependents = m_dependents;
    for (ElementBase *dependent : dependents)
        dependent->markDirty();
    // A snapshot: listeners added now hear of the next change, listeners closed now are
    // skipped.
    const auto listeners = m_listeners;
    for (const auto &record : listeners) {
        if (record->active)
            runGuarded(m_name + QStringLiteral(" listener"), [&] { callListener(record->listener.get()); });
    }
    m_container.endBatch();
}

ProviderSubscription ElementBase::addListener(std::shared_ptr<void> typedListener)
{
    auto record = std::make_shared<ProviderSubscription::Record>();
    record->element = this;
    record->listener = std::move(typedListener);
    m_listeners.push_back(record);
    return ProviderSubscription(record);
}

void ElementBase::addOwnedListener(ElementBase &owner, std::shared_ptr<void> typedListener)
{
    // The subscription belongs to the owner, whose next disposeState lets go of it.
    owner.m_ownedSubscriptions.push_back(addListener(std::move(typedListener)));
}

void ElementBase::removeListener(const ProviderSubscription::Record *record)
{
    m_listeners.erase(std::remove_if(m_listeners.begin(), m_listeners.end(),
                                     [record](const auto &candidate) { return candidate.get() == record; }),
                      m_listeners.end());
    m_container.scheduleAutoDisposeCheck(*this);
}

void ElementBase::removeDependent(ElementBase *dependent)
{
    eraseValue(m_dependents, dependent);
    m_container.scheduleAutoDisposeCheck(*this);
}

void ElementBase::clearDependencies()
{
    const auto dependencies = std::move(m_dependencies);
    // removeDependent edits only the other side of each link, so this side's list is emptied here.
    m_dependencies.clear();
    for (ElementBase *dependency : dependencies)
        dependency->removeDependent(this);
}

// ---------------------------------------------------------------------------------

struct ProviderContainer::Impl {
    // Held by pointer, so elements keep their addresses when the map rehashes; the dependency
    // lists store raw pointers to them.
    std::unordered_map<ProviderKey, std::unique_ptr<ElementBase>, ProviderKeyHash> elements;
    std::unordered_map<ProviderKey, Override, ProviderKeyHash> overrides;
    std::vector<ProviderKey> pendingDisposeChecks;
    // Receiver of the auto-dispose timer. It is destroyed with the container, which cancels a
    // pending check that would otherwise use a dead container.
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    bool flushing = false;
    int batchDepth = 0;
    bool disposeCheckScheduled = false;
};

ProviderContainer::ProviderContainer(std::vector<Override> overrides)
    : m_impl(std::make_unique<Impl>())
{
    for (auto &override_ : overrides) {
        // The key is copied because the override is moved in the same call. Of two overrides with
        // one key, the later wins.
        ProviderKey key = override_.key;
        m_impl->overrides.insert_or_assign(std::move(key), std::move(override_));
    }
}

ProviderContainer::~ProviderContainer()
{
    dispose();
}

ElementBase *ProviderContainer::findElement(const ProviderKey &key) const
{
    const auto found = m_impl->elements.find(key);
    return found == m_impl->elements.end() ? nullptr : found->second.get();
}

ElementBase &ProviderContainer::obtainElement(const ProviderBase &provider)
{
    if (m_disposed)
        throw StateError(QStringLiteral("%1 was read from a disposed container").arg(provider.name()));
    if (ElementBase *existing = findElement(provider.key()))
        return *existing;
    std::unique_ptr<ElementBase> element;
    // An override changes how the element is made, but the element is stored under the provider's
    // key, so lookups stay the same.
    if (const auto found = m_impl->overrides.find(provider.key()); found != m_impl->overrides.end())
        element = found->second.createElement(*this, provider);
    else
        element = provider.createElement(*this);
    ElementBase &created = *element;
    m_impl->elements.emplace(provider.key(), std::move(element));
    return created;
}

void ProviderContainer::scheduleFlush()
{
    if (m_impl->batchDepth == 0)
        flush();
}

void ProviderContainer::beginBatch()
{
    ++m_impl->batchDepth;
}

void ProviderContainer::endBatch()
{
    // Nested batches share one flush: going from depth 2 to 1 does nothing, and going from 1 to 0
    // starts it.
    if (--m_impl->batchDepth == 0)
        flush();
}

void ProviderContainer::flush()
{
    // A rebuild can notify and so end a batch in the middle of a flush. That inner call returns
    // here, and the outer loop picks up the newly stale elements on its next pass.
    if (m_impl->flushing || m_disposed)
        return;
    m_impl->flushing = true;
    // Stale elements that someone listens to are rebuilt now, oldest first, so their
    // listeners hear of the change; the others are rebuilt when next read.
    for (;;) {
        // Collected before any rebuild, since a build can create elements and so change the map
        // during the walk.
        std::vector<ElementBase *> stale;
        for (const auto &[key, element] : m_impl->elements) {
            if (element->needsRefresh() && element->hasListeners())
                stale.push_back(element.get());
        }
        if (stale.empty())
            break;
        // A dependency first built during its dependent's first build gets the lower number.
        // Orders 5, 2 and 3 are therefore handled as 2, 3, 5.
        std::sort(stale.begin(), stale.end(),
                  [](ElementBase *a, ElementBase *b) { return a->creationOrder() < b->creationOrder(); });
        for (ElementBase *element : stale) {
            const ProviderKey key = element->key();
            // A rebuild earlier in this pass may have refreshed this element too, so the need is
            // checked again.
            if (findElement(key) == element && element->needsRefresh())
                element->ensureFresh();
        }
    }
    m_impl->flushing = false;
}

void ProviderContainer::scheduleAutoDisposeCheck(ElementBase &element)
{
    if (!element.isAutoDispose() || m_disposed)
        return;
    // A key is queued instead of a pointer, because the element may be gone when the check runs. A
    // key may be listed twice; each entry is looked up and tested afresh.
    m_impl->pendingDisposeChecks.push_back(element.key());
    // One timer serves the whole list. Without an application object none is started, and the keys
    // wait for a later call.
    if (m_impl->disposeCheckScheduled || !QCoreApplication::instance())
        return;
    m_impl->disposeCheckScheduled = true;
    // The delay lets a rebuild drop a dependency and read it again without losing it in between.
    QTimer::singleShot(0, m_impl->context.get(), [this] {
        m_impl->disposeCheckScheduled = false;
        // Disposing one element can release others, which join the list.
        while (!m_impl->pendingDisposeChecks.empty() && !m_disposed) {
            const ProviderKey key = m_impl->pendingDisposeChecks.back();
            m_impl->pendingDisposeChecks.pop_back();
            ElementBase *candidate = findElement(key);
            // Tested now and not when the key was queued, so an element that has gained a listener
            // since then stays.
            if (candidate && !candidate->hasListeners() && !candidate->hasDependents() && !candidate->isKeptAlive())
                disposeElement(candidate);
        }
    });
}

void ProviderContainer::disposeElement(ElementBase *element)
{
    // Copied, because the erase below destroys the element that holds the original.
    const ProviderKey key = element->key();
    element->disposeState();
    runGuarded(element->name() + QStringLiteral(" dispose"), [element] { element->performDispose(); });
    m_impl->elements.erase(key);
}

void ProviderContainer::dispose()
{
    if (m_disposed)
        return;
    // Set before the teardown, so that during it obtainElement throws, and flushes and
    // auto-dispose checks do nothing.
    m_disposed = true;
    std::vector<ElementBase *> order;
    order.reserve(m_impl->elements.size());
    for (const auto &[key, element] : m_impl->elements)
        order.push_back(element.get());
    // Newest first; never-built elements (which hold nothing) before all.
    std::sort(order.begin(), order.end(), [](ElementBase *a, ElementBase *b) {
        // Order 0 means never built and is mapped to the largest number, so orders 0, 1, 2 are
        // disposed as 0, 2, 1. Ties are settled by address, which keeps the ordering strict.
        const quint64 left = a->creationOrder() ? a->creationOrder() : ~0ULL;
        const quint64 right = b->creationOrder() ? b->creationOrder() : ~0ULL;
        return left == right ? std::less<>{}(a, b) : left > right;
    });
    for (ElementBase *element : order) {
        element->disposeState();
        runGuarded(element->name() + QStringLiteral(" dispose"), [element] { element->performDispose(); });
    }
    // Destroyed only after all are disposed, since disposeState follows raw pointers to other
    // elements.
    m_impl->elements.clear();
    m_impl->pendingDisposeChecks.clear();
}

QList<QString> ProviderContainer::elementNames() const
{
    std::vector<ElementBase *> order;
    for (const auto &[key, element] : m_impl->elements)
        order.push_back(element.get());
    std::sort(order.begin(), order.end(), [](ElementBase *a, ElementBase *b) {
        // Here 0 stays the smallest, so never-built elements are listed first and the others
        // follow from oldest to newest.
        return a->creationOrder() == b->creationOrder() ? std::less<>{}(a, b) : a->creationOrder() < b->creationOrder();
    });
    QList<QString> names;
    for (ElementBase *element : order)
        names << element->name();
    return names;
}

} // namespace quorin::state
