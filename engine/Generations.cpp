#include "app/Kuraban.h"

std::string CKurabanDlg::NextGeneration(const std::string&) { return std::string(); }

void CKurabanDlg::ReadGenerationLog() {}

void CKurabanDlg::FinishInterruptedRun() {}

