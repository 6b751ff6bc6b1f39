/*
 * Holds the installer's words in five languages as constant Words tables and picks one by a
 * language code. Each table is built from the same sequence of twenty-five string literals: short
 * button and screen labels, three longer sentences, one tab-separated key table, a licence text
 * and a game description. WordsFor looks the code up in a map built on first use. It falls back to
 * the English table for any code it does not know. Every table has static storage, so a returned
 * reference stays valid for the rest of the program.
 */
#include "texts.h"

#include <map>

namespace sampledisk {

namespace {

// The English table, also returned for every unknown code. The position of each string in the
// braces decides which part of Words it fills. The other four tables must therefore list the same
// twenty-five strings in the same order, or a translation would land under the wrong label. The
// first eleven strings are the short labels: seven in the first row, then four more. Eight more
// short labels follow, then the three sentences, the key table, the licence and the description,
// in that order.
const Words kEnglish{
    "Install", "Registration", "Readme", "Manual", "Exit", "Play", "Uninstall",
    "Accept", "Cancel", "Browse", "Continue",
    "Licence agreement", "Installation options", "Install folder", "Create a desktop icon",
    "Installing Tesselund", "Choose the detail level", "Low detail", "High detail",
    "Piece the old kingdom together, tile by tile.",
    "Welcome to the island of Tesselund. Install the game to begin your reign, or read the manual first.",
    "Tesselund is installed. Choose Play to continue your reign.",
    "STR_APP_TITLE\tTesselund Setup\n"
    "STR_OK\tOK\nSTR_YES\tYes\nSTR_NO\tNo\n"
    "MSG_INSERT_DISK\tPlease insert the disk\n"
    "MSG_WRONG_PATH\tThis folder cannot be used for the installation. Please choose another one.\n"
    "MSG_MB\tMB\n"
    "MSG_OUT_OF_SPACE1\tThere is not enough free space on the drive. Tesselund needs\n"
    "MSG_OUT_OF_SPACE2\tbut only\n"
    "MSG_OUT_OF_SPACE3\tare free.\n"
    "MSG_ARE_YOU_SURE\tDo you really want to stop the installation?\n"
    "MSG_CONFIRM_ADD_INSTALL_0\tInstall the map editor now?\n"
    "MSG_CONFIRM_READER_INSTALL\tThe manual needs a PDF reader. Install it now?\n"
    "MSG_FORCEREBOOT\tThe computer will now restart to finish the installation.\n"
    "MSG_FORCEREBOOT_QUESTION\tRestart the computer now?\n"
    "TXT_SELECT_DIRECTORY\tChoose the install folder\n"
    "TXT_GAME_ICON_DESCR\tTesselund\n"
    "TXT_REGISTER_ICON_DESCR\tRegister Tesselund\n"
    "TXT_MANUAL_ICON_DESCR\tTesselund manual\n"
    "TXT_README_ICON_DESCR\tTesselund readme\n"
    "TXT_SITE_ICON_DESCR\tTesselund on the web\n"
    "TXT_SPONSOR_SITE_ICON_DESCR\tOrrindale on the web\n"
    "TXT_UNINSTALL_ICON_DESCR\tUninstall Tesselund\n"
    "MSG_UNINSTALL_DONE\tTesselund has been removed from your computer.\n"
    "MSG_UNINSTALL_KEPT\tThese folders hold files of your own and stay:\n"
    "MSG_UNINSTALL_INCOMPLETE\tTesselund could not be removed completely. These files are still there:\n"
    "MSG_UNINSTALL_NO_RECORD\tThere is no record of an installation of Tesselund in this folder, so "
    "nothing was removed:\n"
    "MSG_UNINSTALL_UNREADABLE\tTesselund was not removed: these files of it cannot be read. The game's files, "
    "its settings and its record stay:\n"
    "MSG_UNINSTALL_BUSY\tThe Tesselund installation is running. Close it, then uninstall again. Nothing was removed.\n"
    "MSG_UNINSTALL_NO_INSTALLATION\tThere is no record of a finished installation of Tesselund in this folder:\n"
    "MSG_UNINSTALL_TAKEN_BACK\tAn installation of Tesselund that never finished was taken back first. These files "
    "of it were removed:\n"
    "MSG_UNINSTALL_THROUGH_LINK\tTesselund could not be removed: a link stands where a folder of the game was, "
    "and a link is never followed. The game's files and its settings stay:\n"
    "MSG_UNINSTALL_FROM_REAL_FOLDER\tTo remove Tesselund, uninstall it from the folder the link leads to:\n"
    "MSG_FOLDER_HOLDS_USERS_FILES\tTesselund cannot be installed straight into a folder of your own files:\n"
    "MSG_CHOOSE_FOLDER_INSIDE\tPlease choose a new folder inside it, such as:\n"
    "MSG_FOLDER_IN_INSTALLATION\tThis folder lies inside another installation of Tesselund, or holds one:\n"
    "MSG_RECORD_NOT_GAME_FOLDER\tThe record names a folder that is not the game's own. Nothing was removed:\n"
    "MSG_NO_FOLDER_CHOOSER\tNo folder chooser is available on this desktop. Please type the install folder into "
    "the box.\n"
    "MSG_NO_DESKTOP_FOLDER\tThe desktop folder does not exist, so no shortcut was put on the desktop:\n"
    "MSG_WILL_NOT_PROCEED\tInstallation will not proceed\n"
    "MSG_CANNOT_WRITE\tThis file cannot be written:\n"
    "MSG_CANNOT_OPEN_FILE\tCannot open file\n"
    "MSG_CANNOT_READ\tThis file cannot be read:\n"
    "MSG_CANNOT_COPY\tThis file cannot be copied from the disk:\n"
    "MSG_CANNOT_OPEN_FOLDER\tThe installation folder cannot be opened:\n"
    "MSG_CANNOT_PROCESS_PACKAGE\tCannot process package:\n"
    "MSG_UNPACK_ERROR\tUnpack error. Code:\n"
    "MSG_RECORD_LOST\tThe record of the installation cannot be kept:\n"
    "MSG_SETTINGS_LOST\tThe installation's settings cannot be written:\n"
    "MSG_NO_MESSAGE_BOX\tA message cannot be shown, because this program cannot be started:\n"
    "INT_ICON_CB_X\t150\nINT_QUALITY1_X\t150\nINT_QUALITY2_X\t320\n",
    "TESSELUND - END USER LICENCE AGREEMENT\n\n"
    "Please read this agreement carefully before you install the game. By choosing Accept you agree "
    "to its terms.\n\n"
    "1. Licence. Orrindale grants you a personal, non-exclusive licence to install and play one copy "
    "of Tesselund on one computer at a time.\n\n"
    "2. Restrictions. You may not rent, lease or sell copies of the game, nor take it apart beyond "
    "what the law of your country allows.\n\n"
    "3. Saved games and maps. The maps you make with the map editor are yours; you may share them "
    "freely.\n\n"
    "4. Warranty. The disk is free from defects for ninety days from the day you bought it. Beyond "
    "that, the game is provided as it is.\n\n"
    "5. Ending. This licence ends when you break its terms. You then remove the game from your "
    "computer.\n",
    "Tesselund is played on an island of square tiles. Each turn you draw a tile and lay it beside the "
    "tiles already placed, so that roads, rivers and fields run on. A finished town or field earns your "
    "house a banner; when the tiles run out, the player with the most banners rules the island. The map "
    "editor, offered at the end of the installation, lets you draw islands of your own.",
};

// The key table is a single string of lines. Each line is a key, one tab, then the text, and ends
// in a newline. No text in any table contains a tab or newline of its own, so each line holds
// exactly one entry. The French table uses the same keys in the same order as the English one and
// changes only the part after the tab. A lookup by key therefore finds each entry in every
// language.
const Words kFrench{
    "Installer", "Enregistrement", "Lisez-moi", "Manuel", "Quitter", "Jouer", "Désinstaller",
    "Accepter", "Annuler", "Parcourir", "Continuer",
    "Contrat de licence", "Options d'installation", "Dossier d'installation", "Créer une icône sur le bureau",
    "Installation de Tesselund", "Choisissez le niveau de détail", "Détails réduits", "Détails élevés",
    "Reconstituez l'ancien royaume, tuile après tuile.",
    "Bienvenue sur l'île de Tesselund. Installez le jeu pour commencer votre règne, ou lisez d'abord le manuel.",
    "Tesselund est installé. Choisissez Jouer pour poursuivre votre règne.",
    "STR_APP_TITLE\tInstallation de Tesselund\n"
    "STR_OK\tOK\nSTR_YES\tOui\nSTR_NO\tNon\n"
    "MSG_INSERT_DISK\tVeuillez insérer le disque\n"
    "MSG_WRONG_PATH\tCe dossier ne peut pas servir à l'installation. Veuillez en choisir un autre.\n"
    "MSG_MB\tMo\n"
    "MSG_OUT_OF_SPACE1\tIl n'y a pas assez d'espace libre sur le disque. Tesselund a besoin de\n"
    "MSG_OUT_OF_SPACE2\tmais seuls\n"
    "MSG_OUT_OF_SPACE3\tsont libres.\n"
    "MSG_ARE_YOU_SURE\tVoulez-vous vraiment arrêter l'installation ?\n"
    "MSG_CONFIRM_ADD_INSTALL_0\tInstaller l'éditeur de cartes maintenant ?\n"
    "MSG_CONFIRM_READER_INSTALL\tLe manuel nécessite un lecteur PDF. L'installer maintenant ?\n"
    "MSG_FORCEREBOOT\tL'ordinateur va redémarrer pour terminer l'installation.\n"
    "MSG_FORCEREBOOT_QUESTION\tRedémarrer l'ordinateur maintenant ?\n"
    "TXT_SELECT_DIRECTORY\tChoisissez le dossier d'installation\n"
    "TXT_GAME_ICON_DESCR\tTesselund\n"
    "TXT_REGISTER_ICON_DESCR\tEnregistrer Tesselund\n"
    "TXT_MANUAL_ICON_DESCR\tManuel de Tesselund\n"
    "TXT_README_ICON_DESCR\tLisez-moi de Tesselund\n"
    "TXT_SITE_ICON_DESCR\tTesselund sur le web\n"
    "TXT_SPONSOR_SITE_ICON_DESCR\tOrrindale sur le web\n"
    "TXT_UNINSTALL_ICON_DESCR\tDésinstaller Tesselund\n"
    "MSG_UNINSTALL_DONE\tTesselund a été supprimé de votre ordinateur.\n"
    "MSG_UNINSTALL_KEPT\tCes dossiers contiennent vos propres fichiers et sont conservés :\n"
    "MSG_UNINSTALL_INCOMPLETE\tTesselund n'a pas pu être entièrement supprimé. Ces fichiers sont toujours là :\n"
    "MSG_UNINSTALL_NO_RECORD\tAucune installation de Tesselund n'est connue dans ce dossier ; rien n'a été supprimé :\n"
    "MSG_UNINSTALL_UNREADABLE\tTesselund n'a pas été supprimé : ces fichiers du jeu ne peuvent pas être lus. "
    "Les fichiers du jeu, ses réglages et son relevé sont conservés :\n"
    "MSG_UNINSTALL_BUSY\tL'installation de Tesselund est en cours. Fermez-la, puis relancez la "
    "désinstallation. Rien n'a été supprimé.\n"
    "MSG_UNINSTALL_NO_INSTALLATION\tAucune installation achevée de Tesselund n'est connue dans ce dossier :\n"
    "MSG_UNINSTALL_TAKEN_BACK\tUne installation de Tesselund qui ne s'était jamais terminée a d'abord été annulée. "
    "Ces fichiers ont été supprimés :\n"
    "MSG_UNINSTALL_THROUGH_LINK\tTesselund n'a pas pu être supprimé : un lien se trouve à la place d'un dossier "
    "du jeu, et un lien n'est jamais suivi. Les fichiers du jeu et ses réglages sont conservés :\n"
    "MSG_UNINSTALL_FROM_REAL_FOLDER\tPour supprimer Tesselund, désinstallez-le depuis le dossier vers lequel mène "
    "le lien :\n"
    "MSG_FOLDER_HOLDS_USERS_FILES\tTesselund ne peut pas être installé directement dans un dossier de vos fichiers :\n"
    "MSG_CHOOSE_FOLDER_INSIDE\tVeuillez choisir un nouveau dossier à l'intérieur, par exemple :\n"
    "MSG_FOLDER_IN_INSTALLATION\tCe dossier se trouve dans une autre installation de Tesselund, ou en contient une :\n"
    "MSG_RECORD_NOT_GAME_FOLDER\tLe relevé désigne un dossier qui n'est pas celui du jeu. Rien n'a été supprimé :\n"
    "MSG_NO_FOLDER_CHOOSER\tAucun sélecteur de dossier n'est disponible sur ce bureau. Veuillez saisir le "
    "dossier d'installation dans la zone.\n"
    "MSG_NO_DESKTOP_FOLDER\tLe dossier du bureau n'existe pas ; aucun raccourci n'a été placé sur le bureau :\n"
    "MSG_WILL_NOT_PROCEED\tL'installation ne peut pas continuer\n"
    "MSG_CANNOT_WRITE\tImpossible d'écrire ce fichier :\n"
    "MSG_CANNOT_OPEN_FILE\tImpossible d'ouvrir le fichier\n"
    "MSG_CANNOT_READ\tImpossible de lire ce fichier :\n"
    "MSG_CANNOT_COPY\tImpossible de copier ce fichier depuis le disque :\n"
    "MSG_CANNOT_OPEN_FOLDER\tImpossible d'ouvrir le dossier d'installation :\n"
    "MSG_CANNOT_PROCESS_PACKAGE\tImpossible de traiter le paquet :\n"
    "MSG_UNPACK_ERROR\tErreur de décompression. Code :\n"
    "MSG_RECORD_LOST\tImpossible de conserver le relevé de l'installation :\n"
    "MSG_SETTINGS_LOST\tImpossible d'enregistrer les paramètres de l'installation :\n"
    "MSG_NO_MESSAGE_BOX\tImpossible d'afficher un message, car ce programme ne peut pas être lancé :\n"
    "INT_ICON_CB_X\t150\nINT_QUALITY1_X\t150\nINT_QUALITY2_X\t320\n",
    "TESSELUND - CONTRAT DE LICENCE UTILISATEUR\n\n"
    "Veuillez lire attentivement ce contrat avant d'installer le jeu. En choisissant Accepter, vous "
    "en acceptez les termes.\n\n"
    "1. Licence. Orrindale vous accorde une licence personnelle et non exclusive pour installer et "
    "jouer à un exemplaire de Tesselund sur un ordinateur à la fois.\n\n"
    "2. Restrictions. Vous ne pouvez ni louer ni vendre des copies du jeu.\n\n"
    "3. Cartes. Les cartes que vous créez avec l'éditeur vous appartiennent.\n\n"
    "4. Garantie. Le disque est garanti quatre-vingt-dix jours à compter de l'achat.\n",
    "Tesselund se joue sur une île de tuiles carrées. À chaque tour, vous piochez une tuile et la posez à "
    "côté de celles déjà placées, de sorte que routes, rivières et champs se prolongent. Une ville ou un "
    "champ achevé vaut une bannière à votre maison ; quand les tuiles sont épuisées, le joueur qui a le "
    "plus de bannières règne sur l'île. L'éditeur de cartes, proposé à la fin de l'installation, vous "
    "permet de dessiner vos propres îles.",
};

// Adjacent literals are joined by the compiler with nothing in between. Where a value is split
// over two quoted pieces, the space ending the first piece is what separates the words, as in
// MSG_UNINSTALL_NO_INSTALLATION and MSG_UNINSTALL_THROUGH_LINK here. Removing such a trailing
// space would run two words together in the text the user sees. The licence and description
// strings are split the same way, each piece ending in a space before the next quote.
const Words kGerman{
    "Installieren", "Registrierung", "Liesmich", "Handbuch", "Beenden", "Spielen", "Deinstallieren",
    "Annehmen", "Abbrechen", "Durchsuchen", "Weiter",
    "Lizenzvertrag", "Installationsoptionen", "Installationsordner", "Desktop-Symbol anlegen",
    "Tesselund wird installiert", "Detailstufe wählen", "Wenig Details", "Viele Details",
    "Füge das alte Königreich wieder zusammen, Kachel für Kachel.",
    "Willkommen auf der Insel Tesselund. Installiere das Spiel, um deine Herrschaft zu beginnen.",
    "Tesselund ist installiert. Wähle Spielen, um deine Herrschaft fortzusetzen.",
    "STR_APP_TITLE\tTesselund-Installation\n"
    "STR_OK\tOK\nSTR_YES\tJa\nSTR_NO\tNein\n"
    "MSG_INSERT_DISK\tBitte legen Sie die Disk ein\n"
    "MSG_WRONG_PATH\tDieser Ordner kann nicht verwendet werden. Bitte wählen Sie einen anderen.\n"
    "MSG_MB\tMB\n"
    "MSG_OUT_OF_SPACE1\tAuf dem Laufwerk ist nicht genug Platz frei. Tesselund braucht\n"
    "MSG_OUT_OF_SPACE2\taber nur\n"
    "MSG_OUT_OF_SPACE3\tsind frei.\n"
    "MSG_ARE_YOU_SURE\tWollen Sie die Installation wirklich abbrechen?\n"
    "MSG_CONFIRM_ADD_INSTALL_0\tDen Karteneditor jetzt installieren?\n"
    "MSG_CONFIRM_READER_INSTALL\tDas Handbuch braucht einen PDF-Leser. Jetzt installieren?\n"
    "MSG_FORCEREBOOT\tDer Computer wird jetzt neu gestartet, um die Installation abzuschließen.\n"
    "MSG_FORCEREBOOT_QUESTION\tDen Computer jetzt neu starten?\n"
    "TXT_SELECT_DIRECTORY\tInstallationsordner wählen\n"
    "TXT_GAME_ICON_DESCR\tTesselund\n"
    "TXT_REGISTER_ICON_DESCR\tTesselund registrieren\n"
    "TXT_MANUAL_ICON_DESCR\tTesselund-Handbuch\n"
    "TXT_README_ICON_DESCR\tTesselund Liesmich\n"
    "TXT_SITE_ICON_DESCR\tTesselund im Netz\n"
    "TXT_SPONSOR_SITE_ICON_DESCR\tOrrindale im Netz\n"
    "TXT_UNINSTALL_ICON_DESCR\tTesselund deinstallieren\n"
    "MSG_UNINSTALL_DONE\tTesselund wurde von Ihrem Computer entfernt.\n"
    "MSG_UNINSTALL_KEPT\tDiese Ordner enthalten Ihre eigenen Dateien und bleiben erhalten:\n"
    "MSG_UNINSTALL_INCOMPLETE\tTesselund konnte nicht vollständig entfernt werden. Diese Dateien sind noch vorhanden:\n"
    "MSG_UNINSTALL_NO_RECORD\tIn diesem Ordner ist keine Installation von Tesselund verzeichnet; es "
    "wurde nichts entfernt:\n"
    "MSG_UNINSTALL_UNREADABLE\tTesselund wurde nicht entfernt: Diese Dateien des Spiels können nicht gelesen "
    "werden. Die Dateien des Spiels, seine Einstellungen und seine Aufzeichnung bleiben erhalten:\n"
    "MSG_UNINSTALL_BUSY\tDie Installation von Tesselund läuft. Schließen Sie sie und deinstallieren Sie "
    "dann erneut. Es wurde nichts entfernt.\n"
    "MSG_UNINSTALL_NO_INSTALLATION\tIn diesem Ordner ist keine abgeschlossene Installation von Tesselund "
    "verzeichnet:\n"
    "MSG_UNINSTALL_TAKEN_BACK\tEine nie abgeschlossene Installation von Tesselund wurde zuerst rückgängig gemacht. "
    "Diese Dateien wurden entfernt:\n"
    "MSG_UNINSTALL_THROUGH_LINK\tTesselund konnte nicht entfernt werden: Wo ein Ordner des Spiels war, steht "
    "eine Verknüpfung, und Verknüpfungen wird nie gefolgt. Die Dateien des Spiels und seine Einstellungen bleiben:\n"
    "MSG_UNINSTALL_FROM_REAL_FOLDER\tUm Tesselund zu entfernen, deinstallieren Sie es aus dem Ordner, auf den die "
    "Verknüpfung zeigt:\n"
    "MSG_FOLDER_HOLDS_USERS_FILES\tTesselund kann nicht direkt in einen Ordner mit Ihren Dateien installiert werden:\n"
    "MSG_CHOOSE_FOLDER_INSIDE\tBitte wählen Sie einen neuen Ordner darin, zum Beispiel:\n"
    "MSG_FOLDER_IN_INSTALLATION\tDieser Ordner liegt in einer anderen Installation von Tesselund oder enthält eine:\n"
    "MSG_RECORD_NOT_GAME_FOLDER\tDie Aufzeichnung nennt einen Ordner, der nicht der des Spiels ist. Nichts wurde entfernt:\n"
    "MSG_NO_FOLDER_CHOOSER\tAuf diesem Desktop ist keine Ordnerauswahl verfügbar. Bitte geben Sie den "
    "Installationsordner in das Feld ein.\n"
    "MSG_NO_DESKTOP_FOLDER\tDer Desktop-Ordner existiert nicht, daher wurde keine Verknüpfung auf dem Desktop "
    "angelegt:\n"
    "MSG_WILL_NOT_PROCEED\tDie Installation wird nicht fortgesetzt\n"
    "MSG_CANNOT_WRITE\tDiese Datei kann nicht geschrieben werden:\n"
    "MSG_CANNOT_OPEN_FILE\tDatei kann nicht geöffnet werden:\n"
    "MSG_CANNOT_READ\tDiese Datei kann nicht gelesen werden:\n"
    "MSG_CANNOT_COPY\tDiese Datei kann nicht von der Disk kopiert werden:\n"
    "MSG_CANNOT_OPEN_FOLDER\tDer Installationsordner kann nicht geöffnet werden:\n"
    "MSG_CANNOT_PROCESS_PACKAGE\tPaket kann nicht verarbeitet werden:\n"
    "MSG_UNPACK_ERROR\tFehler beim Entpacken. Code:\n"
    "MSG_RECORD_LOST\tDie Aufzeichnung der Installation kann nicht gespeichert werden:\n"
    "MSG_SETTINGS_LOST\tDie Einstellungen der Installation können nicht geschrieben werden:\n"
    "MSG_NO_MESSAGE_BOX\tEine Meldung kann nicht angezeigt werden, weil dieses Programm nicht gestartet werden kann:\n"
    "INT_ICON_CB_X\t150\nINT_QUALITY1_X\t150\nINT_QUALITY2_X\t320\n",
    "TESSELUND - ENDBENUTZER-LIZENZVERTRAG\n\n"
    "Bitte lesen Sie diesen Vertrag sorgfältig, bevor Sie das Spiel installieren. Mit Annehmen "
    "stimmen Sie seinen Bedingungen zu.\n\n"
    "1. Lizenz. Orrindale gewährt Ihnen eine persönliche, nicht ausschließliche Lizenz, eine Kopie "
    "von Tesselund auf jeweils einem Computer zu installieren und zu spielen.\n\n"
    "2. Einschränkungen. Sie dürfen Kopien des Spiels weder vermieten noch verkaufen.\n\n"
    "3. Karten. Die Karten, die Sie mit dem Editor erstellen, gehören Ihnen.\n\n"
    "4. Gewährleistung. Die Disk ist neunzig Tage ab Kauf frei von Mängeln.\n",
    "Tesselund wird auf einer Insel aus quadratischen Kacheln gespielt. In jeder Runde ziehen Sie eine "
    "Kachel und legen sie neben die bereits gelegten, sodass Straßen, Flüsse und Felder weiterlaufen. "
    "Eine fertige Stadt oder ein fertiges Feld bringt Ihrem Haus ein Banner; wer die meisten Banner hat, "
    "wenn die Kacheln aufgebraucht sind, regiert die Insel. Mit dem Karteneditor, der am Ende der "
    "Installation angeboten wird, zeichnen Sie eigene Inseln.",
};

// In the licence strings, two newlines make a blank line between the heading and each numbered
// clause. The number of clauses differs between tables: five in the English one, four in this one.
// The description string contains no newline at all and forms one paragraph. Every licence string
// ends in a single newline, while the description ends with no newline.
const Words kItalian{
    "Installa", "Registrazione", "Leggimi", "Manuale", "Esci", "Gioca", "Disinstalla",
    "Accetto", "Annulla", "Sfoglia", "Continua",
    "Contratto di licenza", "Opzioni di installazione", "Cartella di installazione", "Crea un'icona sul desktop",
    "Installazione di Tesselund", "Scegli il livello di dettaglio", "Dettagli bassi", "Dettagli alti",
    "Ricomponi l'antico regno, tessera dopo tessera.",
    "Benvenuto sull'isola di Tesselund. Installa il gioco per iniziare il tuo regno.",
    "Tesselund è installato. Scegli Gioca per continuare il tuo regno.",
    "STR_APP_TITLE\tInstallazione di Tesselund\n"
    "STR_OK\tOK\nSTR_YES\tSì\nSTR_NO\tNo\n"
    "MSG_INSERT_DISK\tInserisci il disco\n"
    "MSG_WRONG_PATH\tQuesta cartella non può essere usata. Scegline un'altra.\n"
    "MSG_MB\tMB\n"
    "MSG_OUT_OF_SPACE1\tSpazio libero insufficiente sull'unità. Tesselund richiede\n"
    "MSG_OUT_OF_SPACE2\tma solo\n"
    "MSG_OUT_OF_SPACE3\tsono liberi.\n"
    "MSG_ARE_YOU_SURE\tVuoi davvero interrompere l'installazione?\n"
    "MSG_CONFIRM_ADD_INSTALL_0\tInstallare ora l'editor di mappe?\n"
    "MSG_CONFIRM_READER_INSTALL\tIl manuale richiede un lettore PDF. Installarlo ora?\n"
    "MSG_FORCEREBOOT\tIl computer verrà riavviato per completare l'installazione.\n"
    "MSG_FORCEREBOOT_QUESTION\tRiavviare il computer adesso?\n"
    "TXT_SELECT_DIRECTORY\tScegli la cartella di installazione\n"
    "TXT_GAME_ICON_DESCR\tTesselund\n"
    "TXT_REGISTER_ICON_DESCR\tRegistra Tesselund\n"
    "TXT_MANUAL_ICON_DESCR\tManuale di Tesselund\n"
    "TXT_README_ICON_DESCR\tLeggimi di Tesselund\n"
    "TXT_SITE_ICON_DESCR\tTesselund sul web\n"
    "TXT_SPONSOR_SITE_ICON_DESCR\tOrrindale sul web\n"
    "TXT_UNINSTALL_ICON_DESCR\tDisinstalla Tesselund\n"
    "MSG_UNINSTALL_DONE\tTesselund è stato rimosso dal computer.\n"
    "MSG_UNINSTALL_KEPT\tQueste cartelle contengono file tuoi e restano:\n"
    "MSG_UNINSTALL_INCOMPLETE\tNon è stato possibile rimuovere completamente Tesselund. Questi file sono "
    "ancora presenti:\n"
    "MSG_UNINSTALL_NO_RECORD\tIn questa cartella non risulta alcuna installazione di Tesselund, quindi "
    "non è stato rimosso nulla:\n"
    "MSG_UNINSTALL_UNREADABLE\tTesselund non è stato rimosso: questi file del gioco non possono essere letti. "
    "I file del gioco, le sue impostazioni e il suo registro restano:\n"
    "MSG_UNINSTALL_BUSY\tL'installazione di Tesselund è in corso. Chiudila, poi ripeti la "
    "disinstallazione. Non è stato rimosso nulla.\n"
    "MSG_UNINSTALL_NO_INSTALLATION\tIn questa cartella non risulta alcuna installazione completata di Tesselund:\n"
    "MSG_UNINSTALL_TAKEN_BACK\tUn'installazione di Tesselund mai completata è stata prima annullata. Questi file "
    "sono stati rimossi:\n"
    "MSG_UNINSTALL_THROUGH_LINK\tNon è stato possibile rimuovere Tesselund: al posto di una cartella del gioco "
    "c'è un collegamento, e un collegamento non viene mai seguito. I file del gioco e le sue impostazioni restano:\n"
    "MSG_UNINSTALL_FROM_REAL_FOLDER\tPer rimuovere Tesselund, disinstallalo dalla cartella a cui porta il "
    "collegamento:\n"
    "MSG_FOLDER_HOLDS_USERS_FILES\tTesselund non può essere installato direttamente in una cartella con i tuoi file:\n"
    "MSG_CHOOSE_FOLDER_INSIDE\tScegli una nuova cartella al suo interno, per esempio:\n"
    "MSG_FOLDER_IN_INSTALLATION\tQuesta cartella si trova in un'altra installazione di Tesselund, o ne contiene una:\n"
    "MSG_RECORD_NOT_GAME_FOLDER\tIl registro indica una cartella che non è quella del gioco. Non è stato rimosso nulla:\n"
    "MSG_NO_FOLDER_CHOOSER\tSu questo desktop non è disponibile alcun selettore di cartelle. Digita la cartella "
    "di installazione nella casella.\n"
    "MSG_NO_DESKTOP_FOLDER\tLa cartella del desktop non esiste, quindi non è stato creato alcun collegamento "
    "sul desktop:\n"
    "MSG_WILL_NOT_PROCEED\tL'installazione non può proseguire\n"
    "MSG_CANNOT_WRITE\tImpossibile scrivere questo file:\n"
    "MSG_CANNOT_OPEN_FILE\tImpossibile aprire il file\n"
    "MSG_CANNOT_READ\tImpossibile leggere questo file:\n"
    "MSG_CANNOT_COPY\tImpossibile copiare questo file dal disco:\n"
    "MSG_CANNOT_OPEN_FOLDER\tImpossibile aprire la cartella di installazione:\n"
    "MSG_CANNOT_PROCESS_PACKAGE\tImpossibile elaborare il pacchetto:\n"
    "MSG_UNPACK_ERROR\tErrore di estrazione. Codice:\n"
    "MSG_RECORD_LOST\tImpossibile conservare il registro dell'installazione:\n"
    "MSG_SETTINGS_LOST\tImpossibile scrivere le impostazioni dell'installazione:\n"
    "MSG_NO_MESSAGE_BOX\tImpossibile mostrare un messaggio, perché questo programma non può essere avviato:\n"
    "INT_ICON_CB_X\t150\nINT_QUALITY1_X\t150\nINT_QUALITY2_X\t320\n",
    "TESSELUND - CONTRATTO DI LICENZA PER L'UTENTE FINALE\n\n"
    "Leggi attentamente questo contratto prima di installare il gioco. Scegliendo Accetto ne accetti "
    "i termini.\n\n"
    "1. Licenza. Orrindale ti concede una licenza personale e non esclusiva per installare e giocare "
    "una copia di Tesselund su un computer alla volta.\n\n"
    "2. Limitazioni. Non puoi noleggiare né vendere copie del gioco.\n\n"
    "3. Mappe. Le mappe che crei con l'editor sono tue.\n\n"
    "4. Garanzia. Il disco è garantito per novanta giorni dall'acquisto.\n",
    "Tesselund si gioca su un'isola di tessere quadrate. A ogni turno peschi una tessera e la posi "
    "accanto a quelle già piazzate, in modo che strade, fiumi e campi proseguano. Una città o un campo "
    "completato vale uno stendardo per la tua casata; quando le tessere finiscono, chi ha più stendardi "
    "regna sull'isola. L'editor di mappe, proposto alla fine dell'installazione, ti permette di disegnare "
    "isole tutte tue.",
};

// The INT_ entries that close every key table hold the same digits in all five languages, so they
// are not translated. Accented letters in these literals, such as those in the Spanish texts, are
// stored in whatever encoding the compiler uses for narrow string literals. Any code that draws,
// measures or compares them must expect that encoding.
const Words kSpanish{
    "Instalar", "Registro", "Léame", "Manual", "Salir", "Jugar", "Desinstalar",
    "Aceptar", "Cancelar", "Examinar", "Continuar",
    "Contrato de licencia", "Opciones de instalación", "Carpeta de instalación", "Crear un icono en el escritorio",
    "Instalando Tesselund", "Elige el nivel de detalle", "Detalle bajo", "Detalle alto",
    "Reconstruye el antiguo reino, pieza a pieza.",
    "Bienvenido a la isla de Tesselund. Instala el juego para empezar tu reinado.",
    "Tesselund está instalado. Elige Jugar para continuar tu reinado.",
    "STR_APP_TITLE\tInstalación de Tesselund\n"
    "STR_OK\tAceptar\nSTR_YES\tSí\nSTR_NO\tNo\n"
    "MSG_INSERT_DISK\tIntroduce el disco\n"
    "MSG_WRONG_PATH\tEsta carpeta no se puede usar. Elige otra.\n"
    "MSG_MB\tMB\n"
    "MSG_OUT_OF_SPACE1\tNo hay espacio libre suficiente en la unidad. Tesselund necesita\n"
    "MSG_OUT_OF_SPACE2\tpero solo hay\n"
    "MSG_OUT_OF_SPACE3\tlibres.\n"
    "MSG_ARE_YOU_SURE\t¿Seguro que quieres detener la instalación?\n"
    "MSG_CONFIRM_ADD_INSTALL_0\t¿Instalar ahora el editor de mapas?\n"
    "MSG_CONFIRM_READER_INSTALL\tEl manual necesita un lector de PDF. ¿Instalarlo ahora?\n"
    "MSG_FORCEREBOOT\tEl ordenador se reiniciará para terminar la instalación.\n"
    "MSG_FORCEREBOOT_QUESTION\t¿Reiniciar el ordenador ahora?\n"
    "TXT_SELECT_DIRECTORY\tElige la carpeta de instalación\n"
    "TXT_GAME_ICON_DESCR\tTesselund\n"
    "TXT_REGISTER_ICON_DESCR\tRegistrar Tesselund\n"
    "TXT_MANUAL_ICON_DESCR\tManual de Tesselund\n"
    "TXT_README_ICON_DESCR\tLéame de Tesselund\n"
    "TXT_SITE_ICON_DESCR\tTesselund en la web\n"
    "TXT_SPONSOR_SITE_ICON_DESCR\tOrrindale en la web\n"
    "TXT_UNINSTALL_ICON_DESCR\tDesinstalar Tesselund\n"
    "MSG_UNINSTALL_DONE\tTesselund se ha eliminado del ordenador.\n"
    "MSG_UNINSTALL_KEPT\tEstas carpetas contienen archivos propios y se conservan:\n"
    "MSG_UNINSTALL_INCOMPLETE\tNo se ha podido eliminar Tesselund por completo. Estos archivos siguen ahí:\n"
    "MSG_UNINSTALL_NO_RECORD\tNo consta ninguna instalación de Tesselund en esta carpeta, así que no se "
    "ha eliminado nada:\n"
    "MSG_UNINSTALL_UNREADABLE\tTesselund no se ha eliminado: estos archivos del juego no se pueden leer. Los "
    "archivos del juego, su configuración y su registro se conservan:\n"
    "MSG_UNINSTALL_BUSY\tLa instalación de Tesselund está en marcha. Ciérrela y vuelva a desinstalar. No "
    "se ha eliminado nada.\n"
    "MSG_UNINSTALL_NO_INSTALLATION\tNo consta ninguna instalación terminada de Tesselund en esta carpeta:\n"
    "MSG_UNINSTALL_TAKEN_BACK\tPrimero se ha deshecho una instalación de Tesselund que nunca terminó. Se han "
    "eliminado estos archivos:\n"
    "MSG_UNINSTALL_THROUGH_LINK\tNo se ha podido eliminar Tesselund: donde había una carpeta del juego hay un "
    "enlace, y un enlace nunca se sigue. Los archivos del juego y su configuración se conservan:\n"
    "MSG_UNINSTALL_FROM_REAL_FOLDER\tPara eliminar Tesselund, desinstálelo desde la carpeta a la que lleva el "
    "enlace:\n"
    "MSG_FOLDER_HOLDS_USERS_FILES\tTesselund no se puede instalar directamente en una carpeta con sus archivos:\n"
    "MSG_CHOOSE_FOLDER_INSIDE\tElija una carpeta nueva dentro de ella, por ejemplo:\n"
    "MSG_FOLDER_IN_INSTALLATION\tEsta carpeta está dentro de otra instalación de Tesselund, o contiene una:\n"
    "MSG_RECORD_NOT_GAME_FOLDER\tEl registro nombra una carpeta que no es la del juego. No se ha eliminado nada:\n"
    "MSG_NO_FOLDER_CHOOSER\tNo hay ningún selector de carpetas disponible en este escritorio. Escribe la "
    "carpeta de instalación en el cuadro.\n"
    "MSG_NO_DESKTOP_FOLDER\tLa carpeta del escritorio no existe, así que no se ha creado ningún acceso directo "
    "en el escritorio:\n"
    "MSG_WILL_NOT_PROCEED\tLa instalación no continuará\n"
    "MSG_CANNOT_WRITE\tNo se puede escribir este archivo:\n"
    "MSG_CANNOT_OPEN_FILE\tNo se puede abrir el archivo\n"
    "MSG_CANNOT_READ\tNo se puede leer este archivo:\n"
    "MSG_CANNOT_COPY\tNo se puede copiar este archivo desde el disco:\n"
    "MSG_CANNOT_OPEN_FOLDER\tNo se puede abrir la carpeta de instalación:\n"
    "MSG_CANNOT_PROCESS_PACKAGE\tNo se puede procesar el paquete:\n"
    "MSG_UNPACK_ERROR\tError al descomprimir. Código:\n"
    "MSG_RECORD_LOST\tNo se puede conservar el registro de la instalación:\n"
    "MSG_SETTINGS_LOST\tNo se pueden escribir los ajustes de la instalación:\n"
    "MSG_NO_MESSAGE_BOX\tNo se puede mostrar un mensaje porque este programa no se puede iniciar:\n"
    "INT_ICON_CB_X\t150\nINT_QUALITY1_X\t150\nINT_QUALITY2_X\t320\n",
    "TESSELUND - CONTRATO DE LICENCIA DE USUARIO FINAL\n\n"
    "Lee este contrato con atención antes de instalar el juego. Al elegir Aceptar, aceptas sus "
    "condiciones.\n\n"
    "1. Licencia. Orrindale te concede una licencia personal y no exclusiva para instalar y jugar "
    "una copia de Tesselund en un ordenador a la vez.\n\n"
    "2. Restricciones. No puedes alquilar ni vender copias del juego.\n\n"
    "3. Mapas. Los mapas que crees con el editor son tuyos.\n\n"
    "4. Garantía. El disco está garantizado durante noventa días desde la compra.\n",
    "Tesselund se juega en una isla de fichas cuadradas. En cada turno robas una ficha y la colocas junto "
    "a las ya puestas, de modo que caminos, ríos y campos continúen. Una ciudad o un campo completos dan "
    "un estandarte a tu casa; cuando se acaban las fichas, quien tenga más estandartes gobierna la isla. "
    "El editor de mapas, que se ofrece al final de la instalación, te permite dibujar tus propias islas.",
};

} // namespace

// Matches the code exactly and case-sensitively against five upper-case pairs. "FR" gives the
// French table, but "fr", "FRA", " FR" or an empty string all give the English one, as does any
// code not listed. The function has no failure result and never returns a reference to a
// temporary. Every result is one of the five namespace-scope constants.
const Words &WordsFor(const std::string &code)
{
    // Built once, on the first call, and initialised only once even if the first calls come from
    // several threads at the same time. The map stores pointers to the tables, not copies, so no
    // strings are duplicated. Adding a language needs both a new Words constant and an entry here.
    // If a code appeared twice in this list, std::map's initializer-list construction would keep
    // only the first entry and silently drop the later one.
    static const std::map<std::string, const Words *> words{
        {"EN", &kEnglish}, {"FR", &kFrench}, {"DE", &kGerman}, {"IT", &kItalian}, {"ES", &kSpanish}};
    // find neither trims the code nor changes its case, so any difference in spelling from the
    // five keys counts as a miss.
    const auto it = words.find(code);
    // A miss falls back to English instead of throwing or returning nothing, so the caller always
    // receives a complete table. The caller cannot tell from the result whether its code was
    // recognised.
    return it == words.end() ? kEnglish : *it->second;
}

} // namespace sampledisk
