// Every widget of the engine in one include.
#pragma once

#include "ui/Button.h"
#include "ui/Helper.h"
#include "ui/ImageView.h"
#include "ui/Layout.h"
#include "ui/PageView.h"
#include "ui/ScrollView.h"
#include "ui/TableView.h"
#include "ui/Text.h"
#include "ui/TextField.h"
#include "ui/Widget.h"
