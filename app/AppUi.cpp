// The wizard pages and dialogs live in this library; their rules live in app_logic.
