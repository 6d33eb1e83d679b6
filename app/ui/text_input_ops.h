#pragma once

class QLineEdit;
class QTextEdit;

namespace quorin::ui {

// Empties a text input and puts the cursor at the start, with no selection and no
// input-method composition left over.
void clearTextController(QLineEdit *field);
void clearTextController(QTextEdit *field);

} // namespace quorin::ui
