#pragma once

#include "ui/kit/Sheet.h"

#include <array>
#include <string_view>

namespace hourglen::ui {

/// A word of the glossary and what it means.
struct GlossaryTerm {
    std::string_view term;
    std::string_view meaning;
};
extern const std::array<GlossaryTerm, 8> GLOSSARY_TERMS;

/// The glossary's drawing: a project with its tasks, the day's entries, a time check and the
/// week's plan, drawn on a 480 by 330 grid scaled to the width it is given.
class GlossaryDrawing : public TokenWidget {
public:
    static constexpr qreal UNITS_WIDE = 480;
    static constexpr qreal UNITS_HIGH = 330;

    explicit GlossaryDrawing(QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

/// "How it fits together": one drawing and one line per word.
class Glossary : public Sheet {
    Q_OBJECT
public:
    explicit Glossary(QWidget* host);

private:
    Button* m_done;
};

} // namespace hourglen::ui
