#pragma once

// A container of named providers. A provider is a named recipe for a value; the
// container builds it on first use, keeps it, rebuilds it when something it watches
// changes, tells listeners about changes and disposes everything at the end.
//
//   inline const Provider<int> answerProvider{"answerProvider", [](Ref &) { return 42; }};
//   ProviderContainer container;
//   container.read(answerProvider); // 42
//
// Controllers are notifiers: objects holding a state that they replace with setState().
// Providers of a family are keyed by a value (a tab, an id).

#include "app/core/state/async_value.h"

#include <QList>
#include <QString>

#include <concepts>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

class QObject;

namespace quorin::state {

class ProviderContainer;
class Ref;
class ElementBase;
class ProviderBase;

namespace detail {

// The argument of a family member, compared and hashed by value.
struct FamilyArg {
    virtual ~FamilyArg() = default;
    virtual bool equals(const FamilyArg &other) const = 0;
    virtual size_t hash() const = 0;
};

template<typename Arg>
struct TypedFamilyArg final : FamilyArg {
    explicit TypedFamilyArg(Arg v) : value(std::move(v)) {}
    bool equals(const FamilyArg &other) const override
    {
        const auto *typed = dynamic_cast<const TypedFamilyArg *>(&other);
        return typed && typed->value == value;
    }
    size_t hash() const override { return std::hash<Arg>{}(value); }
    Arg value;
};

template<typename T>
bool stateChanged(const T &previous, const T &next)
{
    if constexpr (std::equality_comparable<T>)
        return !(previous == next);
    else
        return true;
}

} // namespace detail

// Identity of a provider: its definition and, for a family member, the argument.
struct ProviderKey {
    const void *definition = nullptr;
    std::shared_ptr<const detail::FamilyArg> arg;

    bool operator==(const ProviderKey &other) const
    {
        if (definition != other.definition || bool(arg) != bool(other.arg))
            return false;
        return !arg || arg->equals(*other.arg);
    }
};

struct ProviderKeyHash {
    size_t operator()(const ProviderKey &key) const noexcept
    {
        const size_t base = std::hash<const void *>{}(key.definition);
        return key.arg ? base ^ (key.arg->hash() + 0x9e3779b97f4a7c15ULL + (base << 6) + (base >> 2)) : base;
    }
};

// Replaces how one provider is built, for tests and for scoped values.
struct Override {
    ProviderKey key;
    std::function<std::unique_ptr<ElementBase>(ProviderContainer &, const ProviderBase &)> createElement;
};

class ProviderBase {
public:
    virtual ~ProviderBase() = default;

    // The provider's name, with the family argument's position when it has one.
    const QString &name() const { return m_name; }
    const ProviderKey &key() const { return m_key; }
    // An auto-dispose provider is disposed once nothing listens to or watches it.
    bool isAutoDispose() const { return m_autoDispose; }

    virtual std::unique_ptr<ElementBase> createElement(ProviderContainer &container) const = 0;

protected:
    ProviderBase(QString name, ProviderKey key, bool autoDispose)
        : m_name(std::move(name)), m_key(std::move(key)), m_autoDispose(autoDispose) {}

private:
    QString m_name;
    ProviderKey m_key;
    bool m_autoDispose;
};

struct ProviderOptions {
    bool autoDispose = false;
};

// Closes a listen() when close() is called or the subscription is destroyed.
class [[nodiscard]] ProviderSubscription {
public:
    ProviderSubscription() = default;
    ProviderSubscription(ProviderSubscription &&other) noexcept = default;
    ProviderSubscription &operator=(ProviderSubscription &&other) noexcept
    {
        if (this != &other) {
            close();
            m_record = std::move(other.m_record);
        }
        return *this;
    }
    ~ProviderSubscription() { close(); }

    void close();
    bool isActive() const;

private:
    friend class ElementBase;
    struct Record;
    explicit ProviderSubscription(std::weak_ptr<Record> record) : m_record(std::move(record)) {}
    std::weak_ptr<Record> m_record;
};

// Keeps an auto-dispose provider alive until closed.
class KeepAliveLink {
public:
    KeepAliveLink() = default;
    KeepAliveLink(ElementBase *element, std::weak_ptr<int> counter) : m_element(element), m_counter(std::move(counter)) {}
    // Lets the provider go once nothing else holds it.
    void close();

private:
    ElementBase *m_element = nullptr; // alive while the counter is
    std::weak_ptr<int> m_counter;
};

// The untyped part of a built provider: its place in the dependency graph, its
// listeners and its life cycle.
class ElementBase {
public:
    ElementBase(ProviderContainer &container, const ProviderBase &provider);
    virtual ~ElementBase();
    ElementBase(const ElementBase &) = delete;
    ElementBase &operator=(const ElementBase &) = delete;

    const QString &name() const { return m_name; }
    const ProviderKey &key() const { return m_key; }
    ProviderContainer &container() const { return m_container; }
    bool isAutoDispose() const { return m_autoDispose; }

    // Builds the value if it was never built or something it watches changed.
    void ensureFresh();
    // Something this element watches changed: it rebuilds, and what watches it checks on
    // its next read whether that rebuild changed its value.
    void markDirty();
    // Something this element watches, directly or further down, may change: before its
    // next read it brings its dependencies up to date and rebuilds only if one changed.
    void markMaybeStale();
    bool isDirty() const { return m_dirty; }
    bool needsRefresh() const { return m_dirty || m_maybeStale; }
    bool hasListeners() const;
    bool hasDependents() const { return !m_dependents.empty(); }
    bool isKeptAlive() const { return *m_keepAlive > 0; }
    quint64 creationOrder() const { return m_creationOrder; }
    // A failed build keeps its error; reading rethrows it.
    const std::exception_ptr &buildError() const { return m_buildError; }

    // Runs the dispose callbacks and forgets what was watched.
    void disposeState();
    void invalidateSelf();

    void addDependency(ElementBase &dependency);
    void addOnDispose(std::function<void()> callback);
    KeepAliveLink keepAlive();

    // The value changed: dependents go stale, listeners hear of it.
    void notifyChanged(const std::function<void(const void *listener)> &callListener);
    ProviderSubscription addListener(std::shared_ptr<void> typedListener);
    // Adds a listener whose lifetime is the current build of `owner`.
    void addOwnedListener(ElementBase &owner, std::shared_ptr<void> typedListener);

protected:
    virtual void performBuild(Ref &ref) = 0;
    virtual void performDispose() {}
    bool hasBuilt() const { return m_built; }

private:
    friend class ProviderSubscription;
    friend class ProviderContainer;
    void removeListener(const ProviderSubscription::Record *record);
    void removeDependent(ElementBase *dependent);
    void clearDependencies();

    ProviderContainer &m_container;
    QString m_name;
    ProviderKey m_key;
    bool m_autoDispose;
    std::unique_ptr<Ref> m_ref;
    bool m_built = false;
    bool m_dirty = false;
    bool m_maybeStale = false;
    bool m_building = false;
    quint64 m_creationOrder = 0;
    std::exception_ptr m_buildError;
    std::vector<ElementBase *> m_dependencies;
    std::vector<ElementBase *> m_dependents;
    std::vector<std::shared_ptr<ProviderSubscription::Record>> m_listeners;
    std::vector<std::function<void()>> m_onDispose;
    std::vector<ProviderSubscription> m_ownedSubscriptions;
    std::shared_ptr<int> m_keepAlive = std::make_shared<int>(0);
};

// An element holding a state of type S, with typed listeners (previous, next).
template<typename S>
class StateElement : public ElementBase {
public:
    using Listener = std::function<void(const S *previous, const S &next)>;
    using ElementBase::ElementBase;

    const S &state()
    {
        ensureFresh();
        if (buildError())
            std::rethrow_exception(buildError());
        if (!m_state)
            throw StateError(QStringLiteral("%1 has no value").arg(name()));
        return *m_state;
    }
    const std::optional<S> &currentState() const { return m_state; }

    // Replaces the state; listeners and dependents hear of it when it differs.
    void setState(S next)
    {
        std::optional<S> previous = std::move(m_state);
        m_state = std::move(next);
        if (previous && !detail::stateChanged(*previous, *m_state))
            return;
        const S *previousPointer = previous ? &*previous : nullptr;
        const S &current = *m_state;
        notifyChanged([&](const void *listener) {
            (*static_cast<const Listener *>(listener))(previousPointer, current);
        });
    }

    // Replaces the state without telling listeners or dependents: for a change that, by
    // the controller's own rule, no watcher depends on.
    void setStateQuietly(S next) { m_state = std::move(next); }

    ProviderSubscription listen(Listener listener, bool fireImmediately)
    {
        auto typed = std::make_shared<Listener>(std::move(listener));
        ProviderSubscription subscription = addListener(typed);
        if (fireImmediately)
            (*typed)(nullptr, state());
        return subscription;
    }

    void listenOwned(ElementBase &owner, Listener listener, bool fireImmediately)
    {
        auto typed = std::make_shared<Listener>(std::move(listener));
        addOwnedListener(owner, typed);
        if (fireImmediately)
            (*typed)(nullptr, state());
    }

protected:
    void clearState() { m_state.reset(); }
    // Sets the first state of a build without notifying anyone.
    void setInitialState(S state) { m_state = std::move(state); }
    bool replaceStateFromBuild(S next)
    {
        if (!m_state) {
            m_state = std::move(next);
            return false;
        }
        setState(std::move(next));
        return true;
    }

private:
    std::optional<S> m_state;
};

// What a build and a notifier use to reach other providers.
class Ref {
public:
    explicit Ref(ElementBase &element) : m_element(element) {}

    ProviderContainer &container() const { return m_element.container(); }

    // Reads a provider and rebuilds this one when it changes.
    template<typename P>
    typename P::State watch(const P &provider);
    // Reads a provider without depending on it.
    template<typename P>
    typename P::State read(const P &provider);
    template<typename P>
    auto notifier(const P &provider);
    // Calls `listener` on changes of `provider` for as long as this build lasts.
    template<typename P, typename F>
    void listen(const P &provider, F listener, bool fireImmediately = false);

    void onDispose(std::function<void()> callback) { m_element.addOnDispose(std::move(callback)); }
    void invalidateSelf() { m_element.invalidateSelf(); }
    KeepAliveLink keepAlive() { return m_element.keepAlive(); }
    template<typename P>
    void invalidate(const P &provider);

private:
    ElementBase &m_element;
};

class ProviderContainer {
public:
    explicit ProviderContainer(std::vector<Override> overrides = {});
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer &) = delete;
    ProviderContainer &operator=(const ProviderContainer &) = delete;

    // The provider's current value, built on first use.
    template<typename P>
    typename P::State read(const P &provider)
    {
        auto &element = elementFor<P>(provider);
        typename P::State value = element.state();
        scheduleAutoDisposeCheck(element);
        return value;
    }

    // The controller object of a notifier provider.
    template<typename P>
    auto notifier(const P &provider)
    {
        auto &element = elementFor<P>(provider);
        element.state();
        return element.notifier();
    }

    // Calls `listener(previous, next)` after each change of the provider's value;
    // `previous` is null on an immediate first call.
    template<typename P, typename F>
    ProviderSubscription listen(const P &provider, F listener, bool fireImmediately = false)
    {
        auto &element = elementFor<P>(provider);
        element.state();
        return element.listen(std::move(listener), fireImmediately);
    }

    // Forgets the value; the next read builds it again, and listeners hear of the
    // change at once.
    template<typename P>
    void invalidate(const P &provider)
    {
        if (ElementBase *element = findElement(provider.key()))
            element->invalidateSelf();
    }

    // Whether the container holds a live element for the provider (no build happens).
    template<typename P>
    bool exists(const P &provider) const
    {
        return findElement(provider.key()) != nullptr;
    }

    // The provider's value only when it already exists; never builds it.
    template<typename P>
    std::optional<typename P::State> readIfExists(const P &provider)
    {
        if (!exists(provider))
            return std::nullopt;
        return read(provider);
    }

    template<typename P>
    auto notifierIfExists(const P &provider) -> decltype(this->notifier(provider))
    {
        if (!exists(provider))
            return nullptr;
        return notifier(provider);
    }

    // Disposes every element, the most recently built first. Reads afterwards throw.
    void dispose();
    bool isDisposed() const { return m_disposed; }
    // Expires when the container is destroyed. Work that may stay suspended past the
    // container's end holds it and checks it before it touches the container again.
    std::weak_ptr<const bool> lifetime() const { return m_lifetime; }
    // Neither destroyed nor disposed, as `lifetime` tells without touching the container.
    static bool isLive(const std::weak_ptr<const bool> &lifetime, const ProviderContainer &container)
    {
        return !lifetime.expired() && !container.isDisposed();
    }

    // Names of the live elements in build order, for tests and diagnostics.
    QList<QString> elementNames() const;

    // Internal: used by elements.
    ElementBase *findElement(const ProviderKey &key) const;
    quint64 nextCreationOrder() { return ++m_creationCounter; }
    void scheduleFlush();
    void beginBatch();
    void endBatch();
    void scheduleAutoDisposeCheck(ElementBase &element);

private:
    template<typename P>
    typename P::Element &elementFor(const P &provider)
    {
        return static_cast<typename P::Element &>(obtainElement(provider));
    }
    ElementBase &obtainElement(const ProviderBase &provider);
    void flush();
    void disposeElement(ElementBase *element);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
    bool m_disposed = false;
    quint64 m_creationCounter = 0;
    std::shared_ptr<const bool> m_lifetime = std::make_shared<const bool>(true);
};

// ---------------------------------------------------------------------------------
// Plain providers

template<typename T>
class Provider;

template<typename T>
class ValueElement final : public StateElement<T> {
public:
    ValueElement(ProviderContainer &container, const ProviderBase &provider, std::function<T(Ref &)> build)
        : StateElement<T>(container, provider), m_build(std::move(build)) {}

protected:
    void performBuild(Ref &ref) override { this->replaceStateFromBuild(m_build(ref)); }

private:
    std::function<T(Ref &)> m_build;
};

template<typename T>
class Provider final : public ProviderBase {
public:
    using State = T;
    using Element = ValueElement<T>;
    using Build = std::function<T(Ref &)>;

    Provider(QString name, Build build, ProviderOptions options = {})
        : Provider(std::move(name), std::make_shared<const Build>(std::move(build)), {}, options) {}

    std::unique_ptr<ElementBase> createElement(ProviderContainer &container) const override
    {
        return std::make_unique<Element>(container, *this, *m_build);
    }

    Override overrideWith(Build build) const
    {
        auto shared = std::make_shared<const Build>(std::move(build));
        return Override{key(), [shared](ProviderContainer &container, const ProviderBase &self) {
                            return std::unique_ptr<ElementBase>(std::make_unique<Element>(container, self, *shared));
                        }};
    }
    Override overrideWithValue(T value) const
    {
        return overrideWith([value](Ref &) { return value; });
    }

private:
    template<typename, typename>
    friend class Family;
    Provider(QString name, std::shared_ptr<const Build> build, std::shared_ptr<const detail::FamilyArg> arg,
             ProviderOptions options, const void *definition = nullptr)
        : ProviderBase(std::move(name), ProviderKey{definition ? definition : build.get(), std::move(arg)},
                       options.autoDispose),
          m_build(std::move(build)) {}

    std::shared_ptr<const Build> m_build;
};

// Providers keyed by a value: family(arg) is the same provider for equal arguments.
template<typename Arg, typename T>
class Family {
public:
    using Build = std::function<T(Ref &, const Arg &)>;

    Family(QString name, Build build, ProviderOptions options = {})
        : m_name(std::move(name)), m_build(std::make_shared<const Build>(std::move(build))), m_options(options) {}

    Provider<T> operator()(const Arg &arg) const
    {
        auto shared = m_build;
        auto bound = std::make_shared<const typename Provider<T>::Build>([shared, arg](Ref &ref) { return (*shared)(ref, arg); });
        return Provider<T>(m_name, std::move(bound), std::make_shared<detail::TypedFamilyArg<Arg>>(arg), m_options,
                           m_build.get());
    }

    const QString &name() const { return m_name; }

private:
    QString m_name;
    std::shared_ptr<const Build> m_build;
    ProviderOptions m_options;
};

// ---------------------------------------------------------------------------------
// Notifiers

class NotifierBase : public std::enable_shared_from_this<NotifierBase> {
public:
    virtual ~NotifierBase() = default;

    // True while the notifier belongs to a live element.
    bool mounted() const { return m_ref != nullptr; }
    // Throws StateError once the notifier's provider was disposed.
    Ref &ref() const
    {
        if (!m_ref)
            throw StateError(QStringLiteral("the controller was disposed"));
        return *m_ref;
    }

protected:
    // Called once when the provider is disposed.
    virtual void dispose() {}

private:
    template<typename>
    friend class NotifierElement;
    Ref *m_ref = nullptr;
};

// A controller holding a state of type S. Subclasses implement build(), which gives
// the first state (and is called again when a watched provider changes), and call
// setState() to publish a new one.
template<typename S>
class Notifier : public NotifierBase {
public:
    using State = S;

    // Throws StateError before the first build.
    const S &state() const
    {
        if (!m_element || !m_element->currentState())
            throw StateError(QStringLiteral("the controller has no state yet"));
        return *m_element->currentState();
    }

    virtual S build() = 0;

protected:
    void setState(S next)
    {
        if (!m_element)
            return; // disposed: nobody can see the state any more
        m_element->setState(std::move(next));
    }
    // Keeps the state up to date where no watcher may hear of the change.
    void setStateQuietly(S next)
    {
        if (m_element)
            m_element->setStateQuietly(std::move(next));
    }
    // The state, or null before the first build.
    const S *stateOrNull() const
    {
        return m_element && m_element->currentState() ? &*m_element->currentState() : nullptr;
    }

private:
    template<typename>
    friend class NotifierElement;
    StateElement<S> *m_element = nullptr;
};

template<typename N>
class NotifierElement final : public StateElement<typename N::State> {
public:
    using S = typename N::State;
    NotifierElement(ProviderContainer &container, const ProviderBase &provider, std::function<std::shared_ptr<N>()> create)
        : StateElement<S>(container, provider), m_create(std::move(create)) {}

    std::shared_ptr<N> notifier() const { return m_notifier; }

protected:
    void performBuild(Ref &ref) override
    {
        if (!m_notifier) {
            m_notifier = m_create();
            m_notifier->m_ref = &ref;
            static_cast<Notifier<S> &>(*m_notifier).m_element = this;
        }
        this->replaceStateFromBuild(m_notifier->build());
    }

    void performDispose() override
    {
        if (!m_notifier)
            return;
        std::shared_ptr<N> notifier = std::move(m_notifier);
        static_cast<NotifierBase &>(*notifier).dispose();
        notifier->m_ref = nullptr;
        static_cast<Notifier<S> &>(*notifier).m_element = nullptr;
    }

private:
    std::function<std::shared_ptr<N>()> m_create;
    std::shared_ptr<N> m_notifier;
};

template<typename N>
class NotifierProvider final : public ProviderBase {
public:
    using State = typename N::State;
    using Element = NotifierElement<N>;
    using Create = std::function<std::shared_ptr<N>()>;

    explicit NotifierProvider(QString name, Create create = [] { return std::make_shared<N>(); },
                              ProviderOptions options = {})
        : NotifierProvider(std::move(name), std::make_shared<const Create>(std::move(create)), {}, options) {}

    std::unique_ptr<ElementBase> createElement(ProviderContainer &container) const override
    {
        return std::make_unique<Element>(container, *this, *m_create);
    }

    Override overrideWith(Create create) const
    {
        auto shared = std::make_shared<const Create>(std::move(create));
        return Override{key(), [shared](ProviderContainer &container, const ProviderBase &self) {
                            return std::unique_ptr<ElementBase>(std::make_unique<Element>(container, self, *shared));
                        }};
    }

private:
    template<typename, typename>
    friend class NotifierFamily;
    NotifierProvider(QString name, std::shared_ptr<const Create> create, std::shared_ptr<const detail::FamilyArg> arg,
                     ProviderOptions options, const void *definition = nullptr)
        : ProviderBase(std::move(name), ProviderKey{definition ? definition : create.get(), std::move(arg)},
                       options.autoDispose),
          m_create(std::move(create)) {}

    std::shared_ptr<const Create> m_create;
};

// Notifier providers keyed by a value; the notifier is made from the argument.
template<typename Arg, typename N>
class NotifierFamily {
public:
    using Create = std::function<std::shared_ptr<N>(const Arg &)>;

    explicit NotifierFamily(QString name, Create create = [](const Arg &arg) { return std::make_shared<N>(arg); },
                            ProviderOptions options = {})
        : m_name(std::move(name)), m_create(std::make_shared<const Create>(std::move(create))), m_options(options) {}

    NotifierProvider<N> operator()(const Arg &arg) const
    {
        auto shared = m_create;
        auto bound = std::make_shared<const typename NotifierProvider<N>::Create>([shared, arg] { return (*shared)(arg); });
        return NotifierProvider<N>(m_name, std::move(bound), std::make_shared<detail::TypedFamilyArg<Arg>>(arg),
                                   m_options, m_create.get());
    }

    const QString &name() const { return m_name; }

private:
    QString m_name;
    std::shared_ptr<const Create> m_create;
    ProviderOptions m_options;
};

// ---------------------------------------------------------------------------------
// Ref members

template<typename P>
typename P::State Ref::watch(const P &provider)
{
    ProviderContainer &owner = container();
    // A read that throws depends on the provider all the same: when it builds again
    // without failing, this one hears of it.
    const auto depend = [&] {
        if (ElementBase *dependency = owner.findElement(provider.key()))
            m_element.addDependency(*dependency);
    };
    try {
        typename P::State value = owner.read(provider);
        depend();
        return value;
    } catch (...) {
        depend();
        throw;
    }
}

template<typename P>
typename P::State Ref::read(const P &provider)
{
    return container().read(provider);
}

template<typename P>
auto Ref::notifier(const P &provider)
{
    return container().notifier(provider);
}

template<typename P, typename F>
void Ref::listen(const P &provider, F listener, bool fireImmediately)
{
    container().read(provider);
    auto *element = static_cast<typename P::Element *>(container().findElement(provider.key()));
    element->listenOwned(m_element, std::move(listener), fireImmediately);
}

template<typename P>
void Ref::invalidate(const P &provider)
{
    container().invalidate(provider);
}

// For code that updates another feature's state only when that feature is open: the
// value (or controller) when the provider already exists, else nothing, and no build.
template<typename P>
std::optional<typename P::State> readProviderIfExists(Ref &ref, const P &provider)
{
    return ref.container().readIfExists(provider);
}

template<typename P>
auto readNotifierIfExists(Ref &ref, const P &provider)
{
    return ref.container().notifierIfExists(provider);
}

} // namespace quorin::state
