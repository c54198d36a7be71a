#include "slice/SliceDlgExpert.h"

SliceDlgExpert::SliceDlgExpert(QWidget* parent) : ConfigDlg(parent)
{
}
