/*
 * Defines the provider that creates a shared source with its functions unset, to be filled in
 * elsewhere.
 */
#include "app/features/calendar/editor/dialog/event_editor_source.h"

namespace quorin::event_editor {

const state::Provider<std::shared_ptr<EventEditorSource>> eventEditorSourceProvider{
    QStringLiteral("eventEditorSourceProvider"), [](state::Ref &) { return std::make_shared<EventEditorSource>(); }};

} // namespace quorin::event_editor
