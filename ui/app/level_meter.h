// The level meter in the status bar: the peak of what plays now, as a bar
// on a decibel scale from -60 dB to full scale, green, then yellow from
// -12 dB and red from -3 dB. Empty while nothing plays.
#pragma once
#include <QWidget>

class LevelMeter : public QWidget {
    Q_OBJECT
public:
    static constexpr double kFloorDb = -60.0;

    explicit LevelMeter(QWidget* parent = nullptr);
    // The peak, 0..1 of full scale.
    void SetLevel(double peak);
    double Level() const { return level; }
    // The part of the bar lit, 0..1.
    double Fill() const;

    QSize sizeHint() const override { return QSize(120, 14); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double level = 0.0;
};
