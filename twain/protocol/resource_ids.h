// Resource identifiers of camtwsrc, shared by the resource script and the code.
#pragma once

#define IDS_MANUFACTURER 1
#define IDS_PRODUCT_FAMILY 2
#define IDS_VERSION_INFO 4

#define IDC_CAPTURE 1060
#define IDC_TRANSFER 1061
#define IDC_CLOSE 1047
