/*
 * Passes Qt's texts through the base translator, then replaces every 撤消 in them with the program's
 * UNDO word.
 */
#include "panel/qt_wording.h"

namespace tovalo {

QString QtWording::translate(const char* context, const char* source_text,
                             const char* disambiguation, int n) const
{
    QString text = QTranslator::translate(context, source_text, disambiguation, n);
    text.replace(QStringLiteral("撤消"), QString::fromUtf16(UNDO));
    return text;
}

} // namespace tovalo
