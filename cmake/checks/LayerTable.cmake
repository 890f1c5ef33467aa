# What each layer (a folder of src/) may include, itself aside; ARCHITECTURE.md's tables say
# the same, row for row (Architecture.cmake holds them to it).
set(layers domain store core qtglue shell ui cli app)
set(allowed_domain "")
set(allowed_store "domain")
set(allowed_core "domain;store")
# What the layers on Qt share, beside the program rather than on it.
set(allowed_qtglue "")
set(allowed_shell "domain;store;core;qtglue")
set(allowed_ui "domain;store;core;qtglue")
# The command line reads the locale as the window does, through one header of the shell.
set(allowed_cli "domain;store;core;shell")
set(allowed_app "domain;store;core;qtglue;shell;ui")

# The floors of src/ui, bottom up, and what each may include, itself aside. The look knows
# nothing of widgets built on it; the view models know no Qt at all, so they stand beside
# the look and the kit rather than on them. The snapshot program sits on top of them all
# and also takes the fakes from tests/support.
set(floors look kit viewmodels views controller)
set(allowed_ui_look "")
set(allowed_ui_kit "look")
set(allowed_ui_viewmodels "")
set(allowed_ui_views "look;kit;viewmodels")
set(allowed_ui_controller "look;kit;viewmodels;views")
# A floor that may use fewer layers than the rest of src/ui: the view models, the domain only.
set(layers_ui_viewmodels "domain")
