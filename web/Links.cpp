/*
 * Defines the dialog's handlers for its three link commands, with empty bodies.
 */
#include "app/Kuraban.h"

void CKurabanDlg::OnHelpLink() {}

void CKurabanDlg::OnRecommendLink() {}

void CKurabanDlg::OnNewsLink() {}

