#pragma once

#include <QDialog>

class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QLineEdit;

// Turns an extruder's estimated filament length into a weight by the density of a chosen
// material, or of one the user types for a custom material. The material and a typed
// density stay from one opening to the next.
class EstimateWeightDlg : public QDialog
{
    Q_OBJECT

public:
    // cm³ in one metre of filament 1.75 mm thick.
    static constexpr double kVolumePerMetre = 2.4052818726562504;

    explicit EstimateWeightDlg(QWidget* parent);

    // Offers the lengths in metres of the extruders that have filament, then runs modally.
    int exec(float right, float left);

public slots:
    void onMaterialChanged();
    void onRecaclulate();

protected:
    void changeEvent(QEvent* e) override;

private:
    void initMaterials();
    void translate();
    void setupLayout();
    void onFontSizeChanged(int size);
    void fillLengths(float right, float left);

    QLabel* m_lengthCaption;
    QComboBox* m_length;
    QLabel* m_materialCaption;
    QComboBox* m_material;
    QLabel* m_densityCaption;
    QDoubleSpinBox* m_density;
    QLabel* m_weightCaption;
    QLineEdit* m_weight;
    QGridLayout* m_grid = nullptr;
};
