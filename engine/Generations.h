#pragma once
// The five generation folders of the repeated backup method.
#include "app/Kuraban.h"
#include <string>

const int kGenerationCount = 5;

// "BackUpA" to "BackUpE".
const char* GenerationName(int index);
// The index of a generation name, ignoring the case of single-byte letters; -1 for any other name.
int GenerationIndex(const std::string& name);
// The dialog's last log line of a generation (m_strLogBackUpA to m_strLogBackUpE).
std::string& GenerationLogLine(CKurabanDlg& dlg, int index);
