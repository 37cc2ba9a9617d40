#pragma once

#include <QTranslator>

namespace tovalo {

// Qt's own texts in Chinese (the field's context menu, the scrollbar's), in
// the program's words: Qt's translation says 撤消 for undo, where the program
// says 撤销, the word the count line offers.
class QtWording final : public QTranslator {
public:
    static constexpr const char16_t* UNDO = u"撤销";

    QString translate(const char* context, const char* source_text,
                      const char* disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override { return false; }
};

} // namespace tovalo
