/*
 * Empties a line or multi-line editor and returns its cursor to 0; a null field is ignored.
 */
#include "app/ui/text_input_ops.h"

#include <QInputMethod>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTextCursor>
#include <QTextEdit>

namespace quorin::ui {

void clearTextController(QLineEdit *field)
{
    if (!field)
        return;
    // The input method serves the focused object, so resetting it for an unfocused field would
    // disturb another input.
    if (field->hasFocus())
        QGuiApplication::inputMethod()->reset();
    field->clear();
    field->deselect();
    field->setCursorPosition(0);
}

void clearTextController(QTextEdit *field)
{
    if (!field)
        return;
    if (field->hasFocus())
        QGuiApplication::inputMethod()->reset();
    field->clear();
    QTextCursor cursor = field->textCursor();
    cursor.setPosition(0);
    field->setTextCursor(cursor);
}

} // namespace quorin::ui
