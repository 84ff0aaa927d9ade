#pragma once

#include "shell/ctrl_panel_dlg.h"

#include <QWidget>

class UpDownField;

// The mini settings bar: the panel's fields in one row plus the fixed Speed and Mode texts.
class MiniSettingsBar : public QWidget {
    Q_OBJECT
public:
    explicit MiniSettingsBar(QWidget* parent = nullptr);

    // The bar shows the range with three decimals at every entry.
    void refresh(const PanelTexts& texts);

signals:
    void rangeStep(int delta);
    void rangeReleased();
    void gainStep(int delta);
    void sectorStep(int delta);
    void trainStep(int delta);

private:
    UpDownField* m_range;
    UpDownField* m_gain;
    UpDownField* m_sector;
    UpDownField* m_train;
    UpDownField* m_speed;
    UpDownField* m_mode;
};
