#pragma once

#include "ui/look/Text.h"

#include <QAbstractButton>

namespace hourglen::ui {

/// A checkbox drawn with tokens: a small square on the card colour with a rule border,
/// filled with ink and a paper tick when checked, and its words in small soft ink.
class CheckBox : public QAbstractButton, public HasBaseline {
    Q_OBJECT
public:
    explicit CheckBox(const QString& text, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int baselineForHeight(int height) const override;
    qreal middleAboveBaseline() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    int currentHeight() const override { return height(); }

private:
    const Tokens& tokens() const { return tokensOf(this); }
    QFont textFont() const;
    qreal boxSide() const;
};

} // namespace hourglen::ui
