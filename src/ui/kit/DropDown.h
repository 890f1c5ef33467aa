#pragma once

#include "ui/look/Page.h"
#include "ui/look/Text.h"

#include <QComboBox>

namespace hourglen::ui {

/// A drop-down list drawn as a field: the card colour, a rule border (ink with a soft ring
/// on focus), small type, the chosen text cut short when it does not fit and a chevron at
/// the right. Frosted and a capsule in the glass style. Each choice carries a value (an id;
/// empty for "none").
class DropDown : public QComboBox, public HasBaseline, public ShadowCaster {
    Q_OBJECT
public:
    explicit DropDown(QWidget* parent = nullptr);

    void addChoice(const QString& text, const QString& value);
    /// The chosen choice's value.
    QString value() const;
    /// Chooses the first choice with this value; false (and no change) when there is none.
    bool setValue(const QString& value);
    /// The index of the first choice with this value, or -1.
    int indexOfValue(const QString& value) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int baselineForHeight(int height) const override;
    qreal middleAboveBaseline() const override;
    void paintCastShadow(QPainter& painter, const QRectF& box) const override;
    int castShadowReach() const override;
    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    int currentHeight() const override { return height(); }

private:
    const Tokens& tokens() const { return tokensOf(this); }
    void restyle();
    qreal radius() const;
    QRectF textBox() const;
    /// How wide the widest choice is in the current font.
    qreal widestChoice() const;

    mutable qreal m_widest = -1; ///< below zero: to be measured again
    mutable QFont m_widestFont;
    bool m_listMade = false; ///< whether the list that drops down exists yet
};

} // namespace hourglen::ui
