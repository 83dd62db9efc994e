#pragma once
// The five generation folders of the repeated backup method.
#include "app/Kuraban.h"
#include <string>

const int kGenerationCount = 5;

// "BackUpA" to "BackUpE".
const char* GenerationName(int index);
// The index of a generation name, ignoring the case of single-byte letters; -1 for any other name.
int GenerationIndex(const std::string& name);
// The generation folder a run of the repeated method writes into: the counter
// DirNo as stored, or "BackUpA" for an empty one and for any value that could lead
// out of the destination (a path, "." or "..").
std::string GenerationOfCounter(const std::string& counter);
// The dialog's last log line of a generation (m_strLogBackUpA to m_strLogBackUpE).
std::string& GenerationLogLine(CKurabanDlg& dlg, int index);
