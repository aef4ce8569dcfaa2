// frontend/video/settings/menu_host_glue.h — registers the frontend's services with
// the in-game menu host; once at start-up, before the window comes up.
#pragma once

void menu_host_glue_install();
