#!/usr/bin/env python3
"""Writes the engine's built-in word lists (extractor/data/*.txt) from their sources.

Run by hand when a source changes: python3 extractor/data/build_lists.py SOURCES_DIR
SOURCES_DIR holds the unpacked npm packages stopwords-iso-1.1.0 and english-verbs-irregular-3.4.0
(`npm pack NAME` and untar) and snowball/{english,french,german}.stop, the Snowball stop lists as
Debian's postgresql-15 ships them in /usr/share/postgresql/15/tsearch_data. The curated entries below are the project's own. Every list is
lower case, one entry per line; sources and licences are in THIRD-PARTY.md.
"""
import json
import os
import sys

SRC = sys.argv[1] if len(sys.argv) > 1 else '.'
OUT = os.path.dirname(os.path.abspath(__file__))
CP1252_EXTRA = set('€‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ')


def fits(word, phrase=False):
    """Entries the engine can hold: Windows-1252 small letters, '-', '/' (and a blank)."""
    if not word or len(word.encode('cp1252', 'replace')) >= 255:
        return False
    for ch in word:
        if ch in '-/' or (phrase and ch == ' '):
            continue
        if not (ch.isalpha() and ch == ch.lower()):
            return False
        try:
            ch.encode('cp1252')
        except UnicodeEncodeError:
            return False
    return '  ' not in word and not word.startswith(' ') and not word.endswith(' ')


def fold(word):
    return word.replace('ä', 'a').replace('ö', 'o').replace('ü', 'u').replace('ß', 'ss')


def unaccent(word):
    table = str.maketrans('àâäéèêëîïôöùûüç', 'aaaeeeeiioouuuc')
    return word.translate(table)


def write(name, header, entries, phrase=False):
    seen, out = set(), []
    for e in entries:
        e = e.strip().lower()
        if e and e not in seen and fits(e, phrase):
            seen.add(e)
            out.append(e)
    with open(os.path.join(OUT, name), 'w', encoding='utf-8') as f:
        f.write(''.join('# ' + line + '\n' for line in header.splitlines()))
        f.write(''.join(e + '\n' for e in out))
    print(name, len(out))


iso = json.load(open(os.path.join(SRC, 'stopwords-iso-1.1.0/package/stopwords-iso.json'), encoding='utf-8'))
irregular = json.load(open(os.path.join(SRC, 'english-verbs-irregular-3.4.0/package/dist/verbs.json'), encoding='utf-8'))
ISO = 'stopwords-iso 1.1.0 (npm), MIT licence'
SNOWBALL = 'the Snowball stop lists (Debian postgresql-15 15.18, tsearch_data), BSD-3-Clause licence'


def snowball(lang):
    with open(os.path.join(SRC, 'snowball', lang + '.stop'), encoding='utf-8') as f:
        return [line.strip() for line in f if line.strip()]


# ---------------------------------------------------------------- English
MONTHS = ['january', 'february', 'march', 'april', 'may', 'june', 'july', 'august', 'september', 'october',
          'november', 'december']
month_pairs = []
for a, b in zip(MONTHS, MONTHS[1:]):
    month_pairs += [a + '/' + b, a + '-' + b]
en_web = ('a about above accessed accessing accomplishments achievement across actual actually and/or '
          'click here page pages home site sites web website websites online copyright rights reserved '
          'privacy policy terms contact us email e-mail login logout sign register search menu next previous '
          'back top bottom left right link links view more read please thanks welcome today yesterday '
          'tomorrow new old etc inc ltd co corp com org net www http https html htm php asp '
          'mon tue wed thu fri sat sun jan feb mar apr jun jul aug sep sept oct nov dec '
          'yrs yr zip zip/postal').split()
# Common function and filler words that the short source lists lack.
en_web += ('also although always among amongst another anyone anything anywhere around away became because '
           'become becomes before behind being below beside besides best better beyond cannot certain '
           'certainly could despite done down due during either else enough especially even ever every '
           'everyone everything everywhere except few fewer following former formerly further furthermore '
           'gets given gives got however indeed instead later latter least less likely little many maybe '
           'might moreover mostly much must near nearly neither never nevertheless none nothing nowhere '
           'often onto otherwise ought overall perhaps quite rather really same seem seemed seems several '
           'shall since somebody someone something sometimes somewhere soon still thereby therefore thing '
           'things though throughout thus together toward towards unless unlike until upon usually various '
           'via whatever whenever whereas wherever whether whole whose within without would yet '
           'one two three four five six seven eight nine ten eleven twelve twenty thirty forty fifty hundred '
           'thousand million billion first second third fourth fifth last next lot lots kind kinds way ways '
           'yes okay ok please thank thanks hi hello dear regards').split()
# stopwords-iso's long English list holds content words (information, research, computer), which
# must stay candidates: only its short entries are taken.
write('en_stopwords.txt', 'English stop words.\nSources: ' + SNOWBALL + '; the entries of up to three letters of ' + ISO +
      '; month pairs and web words curated for this project.',
      en_web + MONTHS + month_pairs + snowball('english') + [w for w in iso['en'] if len(w) <= 3])

en_phrases = ('abstract abstracts access accuracy home page long term e-mail web site site map '
              'all rights reserved privacy policy terms of use contact us click here read more learn more '
              'find out more sign up log in more info for more information last updated '
              'address advertising agreement archive archives article articles author '
              'button calendar category comments content copyright directory download downloads '
              'events faq feedback forum gallery guest guide help homepage image images index info '
              'information introduction item items list login member members message news newsletter '
              'notice overview password photo photos print profile question questions resource resources '
              'results review reviews section service sitemap staff subscribe summary support table text '
              'title topic topics update updates user users version video welcome workshop yellow young '
              'account accounts additional advanced alert alerts announcement announcements answer answers '
              'application applications available basic blog blogs bookmark browse browser buttons cart '
              'categories chapter chapters checkout close code comment community company conditions '
              'confirmation contents cookie cookies date dates default description details disclaimer '
              'discussion document documents edit editor email entries entry error errors example examples '
              'feature featured features field file files filter find footer form forms free full general '
              'header headlines hello highlights history host icon icons id important include included '
              'includes inquiry interface issue issues join key keywords label language languages latest '
              'legal level library license limited line lines listing listings loading local location '
              'logo main manage map maps media menu mobile mode month months name names navigation network '
              'new next note notes number numbers official online option options order orders original '
              'other others output page pages part parts photo picture pictures place policy popular post '
              'posted posts preview previous price prices privacy product products program programs project '
              'projects public publication publications random rating recent record records reference '
              'references related release releases report reports request required reserved return right '
              'rights rss sample save screen search second select selected send series settings share shop '
              'show sign site sites size source sources special standard start status step steps store '
              'story subject submit subscription tags terms thanks thread threads tip tips today tool tools '
              'top total tour type types unit units upload url view views visit visitors website websites '
              'week weeks world year years yes').split()
en_phrases += ['home page', 'long term', 'web site', 'site map', 'all rights', 'rights reserved', 'privacy policy',
               'contact us', 'click here', 'read more', 'learn more', 'sign up', 'log in', 'more info',
               'last updated', 'terms of use', 'for more information']
write('en_stopphrases.txt', 'English stop phrases: generic web and page words.\nCurated for this project (its own licence).',
      en_phrases, phrase=True)

en_base = ('accept achieve add allow appear apply ask become begin believe bring build buy call carry change choose '
           'come consider continue create cut decide deliver describe develop die do draw drive eat enable '
           'encourage enjoy ensure enter explain fall feel fill find follow forget get give go grow happen '
           'hear help hold include increase involve join keep kill know lead learn leave let lie like live look '
           'lose love make mean meet move need offer open pay perform pick play prefer prepare present prevent '
           'produce protect provide pull push put reach read realise realize receive reduce remain remember '
           'remove require return run say see seek seem sell send serve set show sit speak spend stand start '
           'stay stop suggest take talk teach tell tend think throw try turn understand use wait walk want '
           'watch win wish wonder work write '
           'act admit affect afford agree aim announce answer argue arrange arrive attach attack attempt '
           'attend avoid bear beat belong bet bind bite blow borrow break breathe burn catch cause claim '
           'climb collect combine compare compete complain complete concern confirm connect contain '
           'contribute convince cook copy correct cost count cover cross cry damage deal declare deny '
           'depend deserve destroy determine differ discover discuss dream drink drop earn emerge employ '
           'establish estimate examine exist expand expect experience express extend face fail fight '
           'finish fit fly force forgive gain gather hang hate hide hit hope hurt identify ignore imagine '
           'improve indicate inform insist install intend introduce invite jump kick kiss knock lay lend '
           'lift listen manage mention mind miss mix obtain occur operate order own pass persuade place '
           'plan point possess pour pray press pretend promise prove publish raise recognise recognize '
           'recommend record refer reflect refuse regard reject relate release rely repeat replace reply '
           'report represent request resolve respond rest reveal ride ring rise rush satisfy save seize '
           'select settle shake shall share shine shoot shout shut sing sink sleep slide smile solve sort '
           'sound spread steal stick strike struggle succeed suffer supply suppose surprise survive '
           'swim switch tear thank threaten touch train travel treat trust visit vote wake wander warn '
           'wash wear weigh wind worry wrap').split()


def en_forms(v):
    third = v + ('es' if v.endswith(('s', 'sh', 'ch', 'x', 'o')) else 's')
    if v.endswith('y') and v[-2] not in 'aeiou':
        third = v[:-1] + 'ies'
    past = v + 'd' if v.endswith('e') else (v[:-1] + 'ied' if v.endswith('y') and v[-2] not in 'aeiou' else v + 'ed')
    forms = [v, third]
    if v in irregular:
        for pair in irregular[v]:
            forms += pair
    else:
        forms.append(past)
    return forms


verbs = []
for v in en_base:
    verbs += en_forms(v)
write('en_verbs.txt', 'English verb forms (base, third person, past).\nBase verbs curated for this project; irregular forms from '
      'english-verbs-irregular 3.4.0 (npm), Apache-2.0 licence.', verbs)

# ---------------------------------------------------------------- French
fr_web = ('abord accueil acord acre après-midi web site page pages lien liens cliquez ici menu recherche rechercher '
          'contact contacts copyright droits réservés mentions légales suivant précédent retour haut bas '
          'aujourd hui hier demain lundi mardi mercredi jeudi vendredi samedi dimanche janvier février mars avril '
          'mai juin juillet août septembre octobre novembre décembre etc www http html com org net '
          'with workshop y').split()
write('fr_stopwords.txt', 'French stop words (English web words included).\nSources: ' + SNOWBALL + '; ' + ISO +
      '; web words curated for this project.', fr_web + snowball('french') + iso['fr'] + [unaccent(w) for w in fr_web])
fr_phrases = ('absolu absolue absolues absolus accueil actualité actualités article articles aide annonce annonces '
              'archives auteur bienvenue catalogue commentaire commentaires contact courriel dossier '
              'email forum galerie guide information informations inscription introduction liste message '
              'mise à jour news page plan question questions résumé rubrique service services sommaire '
              'sujet tableau texte titre version vidéo volume volumes vue web '
              'adresse agenda annuaire article blog boutique bouton calendrier carte catégorie catégories '
              'chapitre commande compte conditions connexion contenu conseil conseils description détails '
              'document documents données édition entreprise erreur exemple fichier fichiers formulaire '
              'galerie général historique image images index infos langue lettre lien liens lieu lire '
              'localisation logo menu message messages mode modèle mois navigation nom nouveau nouveautés '
              'numéro option options outil outils panier partenaires photo photos politique prix produit '
              'produits programme projet projets publication recherche référence réponse réponses résultat '
              'résultats retour semaine site sites source suite suivant tarif tarifs télécharger thème '
              'type utilisateur utilisateurs visite vidéos zone').split()
fr_phrases += ['aujourd hui', 'monde entier', 'page d accueil', 'plan du site', 'mise à jour', 'mentions légales',
               'tous droits', 'droits réservés', 'en savoir plus', 'cliquez ici']
write('fr_stopphrases.txt', 'French stop phrases: generic web and page words.\nCurated for this project (its own licence).',
      fr_phrases + [unaccent(p) for p in fr_phrases], phrase=True)

fr_er = ('abaisser accepter acheter adorer aider aimer ajouter aller apporter appeler arriver arrêter chercher '
         'accompagner accorder affirmer annoncer apprécier approcher assurer cacher calculer casser causer '
         'célébrer commander comparer compléter composer concerner confirmer considérer consommer conserver '
         'contacter contrôler coûter crier décider déclarer décorer défendre demeurer dépasser déposer '
         'désirer dessiner deviner discuter distribuer douter durer échanger éclairer économiser écraser '
         'éliminer embrasser emporter empêcher emprunter enlever enregistrer enseigner entraîner éviter '
         'exister fabriquer féliciter fixer former frapper fumer gérer goûter hésiter imaginer indiquer '
         'informer inviter jeter lancer libérer livrer louer mériter mesurer nettoyer noter organiser '
         'partager permettre pleurer plier posséder pousser préparer présenter prêter prier profiter '
         'prononcer protéger quitter rappeler recommander refuser remarquer remercier remplacer rencontrer '
         'réparer répéter réserver respecter rêver réveiller risquer saluer sauver signer signaler '
         'souhaiter sonner supposer terminer tirer tourner traverser tromper vérifier '
         'changer chanter commencer compter continuer créer danser demander donner écouter entrer envoyer '
         'expliquer fermer gagner garder habiter jouer laisser laver manger marcher monter montrer oublier '
         'parler passer payer penser porter poser présenter proposer quitter raconter regarder rentrer '
         'rester retourner sembler tomber toucher travailler trouver utiliser visiter voler voyager').split()
fr_ir = 'agir choisir finir grandir grossir guérir obéir punir réagir réfléchir remplir réussir rougir saisir'.split()
fr_irregular = ('a ai as avons avez ont avait avaient aura auront avoir eu eue eus eues ayant '
                'suis es est sommes êtes etes sont était étaient sera seront être etre été ete étant '
                'fais fait faisons faites font faisait ferai fera feront faire faite faits '
                'vais vas va allons allez vont allait irai ira iront '
                'peux peut pouvons pouvez peuvent pouvait pourra pourront pouvoir pu '
                'veux veut voulons voulez veulent voulait voudra vouloir voulu '
                'dois doit devons devez doivent devait devra devoir dû '
                'sais sait savons savez savent savait saura savoir su '
                'prends prend prenons prenez prennent prenait prendra prendre pris prise '
                'viens vient venons venez viennent venait viendra venir venu venue venus '
                'dis dit disons dites disent disait dira dire '
                'vois voit voyons voyez voient voyait verra voir vu vue vus vues '
                'mets met mettons mettez mettent mettait mettra mettre mis mise').split()


def fr_er_forms(v):
    s = v[:-2]
    soft = s + 'e' if s.endswith('g') else s
    cedil = s[:-1] + 'ç' if s.endswith('c') else s
    out = [v]
    out += [s + e for e in ('e', 'es', 'ent', 'ez', 'iez', 'ions', 'é', 'ée', 'és', 'ées', 'èrent', 'a', 'as', 'ai',
                            'erai', 'eras', 'era', 'erons', 'erez', 'eront', 'erais', 'erait', 'erions', 'eriez', 'eraient')]
    for base in (soft if s.endswith('g') else cedil,):
        out += [base + e for e in ('ons', 'ais', 'ait', 'aient', 'ant', 'âmes', 'âtes')]
    return out


def fr_ir_forms(v):
    s = v[:-2]
    out = [v]
    out += [s + e for e in ('is', 'it', 'issons', 'issez', 'issent', 'issais', 'issait', 'issaient', 'issant',
                            'irai', 'iras', 'ira', 'irons', 'irez', 'iront', 'irais', 'irait', 'i', 'ie', 'ies',
                            'isse', 'issions', 'issiez')]
    return out


fr_verbs = []
for v in fr_er:
    fr_verbs += fr_er_forms(v)
for v in fr_ir:
    fr_verbs += fr_ir_forms(v)
fr_verbs += fr_irregular
fr_verbs += [unaccent(f) for f in fr_verbs]
write('fr_verbs.txt', 'French verb forms, with accents and without.\nCurated for this project (its own licence): common verbs '
      'conjugated by the regular rules, and the forms of common irregular verbs.', sorted(fr_verbs))

# ---------------------------------------------------------------- German
de_web = ('ab abb abend abende und/oder ahnlich ähnlich zwo zwolf zwölf und seite seiten startseite impressum kontakt '
          'datenschutz suche suchen menü menu zurück weiter oben unten hier klicken mehr link links copyright '
          'montag dienstag mittwoch donnerstag freitag samstag sonntag januar februar märz april mai juni juli '
          'august september oktober november dezember heute gestern morgen etc www http html com org net').split()
de_stop = de_web + snowball('german') + iso['de']
write('de_stopwords.txt', 'German stop words, each with umlauts also written folded (ä a, ö o, ü u, ß ss).\nSources: ' + SNOWBALL +
      '; ' + ISO + '; web words curated for this project.', [x for w in de_stop for x in (w, fold(w))])
de_phrases = ('abbildung abhängig aktuell aktuelles anfrage archiv artikel autor bild bilder dokument download '
              'einleitung forum galerie hilfe hinweis information informationen inhalt kapitel kommentar '
              'liste meldung nachricht nachrichten newsletter seite service startseite tabelle text thema '
              'themen titel übersicht version zwoten zwoter zwotes '
              'adresse angebot angebote ansicht antwort antworten anzeige beitrag beiträge bereich '
              'beschreibung bestellung blog daten datei dateien datum details dokumente eintrag einträge '
              'ergebnis ergebnisse fehler formular foto fotos frage fragen gästebuch hauptseite hinweise '
              'impressum index jahr kalender kategorie kategorien konto kontakt kunden links login menü '
              'monat name navigation neu neues nummer nutzer optionen partner preis preise produkt produkte '
              'profil projekt projekte quelle registrierung seiten shop sprache suche tag termine tipps '
              'typ unternehmen verzeichnis video videos warenkorb webseite website woche zeit zurück').split()
de_phrases += ['faq suchmaske', 'alle rechte', 'rechte vorbehalten', 'mehr erfahren']
write('de_stopphrases.txt', 'German stop phrases: generic web and page words, with folded twins.\nCurated for this project (its own licence).',
      [x for w in de_phrases for x in (w, fold(w))], phrase=True)

de_weak = ('abdecken antworten arbeiten bauen brauchen danken dauern decken erklären erreichen fragen führen '
           'achten ändern atmen bedeuten begleiten behaupten bestellen besuchen bezahlen bilden blicken '
           'drucken dürfen erfahren erhalten erinnern erlauben erwarten erzählen feiern fehlen folgen '
           'fühlen füllen gehören handeln heiraten heizen hindern informieren interessieren jagen kämpfen '
           'kleben klingen kosten lächeln landen leiten lenken leisten lösen malen melden merken mieten '
           'packen parken passen pflanzen prüfen putzen rauchen rechnen regeln reichen retten rufen '
           'sammeln schalten schätzen schauen schenken schmecken schützen senden sichern sparen sperren '
           'starten stecken stimmen stören strecken tauschen teilen testen träumen trennen üben '
           'verdienen verkaufen versuchen wandern wechseln wecken wirken wischen zeichnen '
           'glauben hoffen holen hören kaufen kennen kochen lachen leben legen lernen lieben machen meinen '
           'nutzen öffnen planen reden reisen sagen schicken setzen spielen stellen suchen tanzen wählen '
           'warten wohnen wünschen zahlen zeigen zählen').split()
de_strong = ('abbiegen abbiegend biegen biegt bog gebogen sein bin bist ist sind seid war waren gewesen '
             'haben habe hast hat habt hatte hatten gehabt werden werde wirst wird werdet wurde wurden geworden '
             'können kann kannst könnt konnte konnten gekonnt müssen muss musst müsst musste mussten '
             'sollen soll sollst sollt sollte sollten wollen will willst wollt wollte wollten dürfen darf darfst '
             'durfte mögen mag magst mochte möchte möchten gehen gehe gehst geht ging gingen gegangen '
             'kommen komme kommst kommt kam kamen gekommen sehen sehe siehst sieht sah sahen gesehen '
             'geben gebe gibst gibt gab gaben gegeben nehmen nehme nimmst nimmt nahm nahmen genommen '
             'finden finde findest findet fand fanden gefunden bleiben bleibe bleibt blieb geblieben '
             'zweifeln zweifle zweifelst zweifelt zweifelte zweifelten gezweifelt').split()


def de_weak_forms(v):
    s = v[:-2] if v.endswith('en') else v[:-1]
    e = 'e' if s.endswith(('t', 'd')) or (s.endswith('n') and not s.endswith('rn')) else ''
    return [v, s + 'e', s + e + 'st', s + e + 't', s + e + 'te', s + e + 'test', s + e + 'ten', s + e + 'tet',
            'ge' + s + e + 't', v + 'd']


de_verbs = []
for v in de_weak:
    de_verbs += de_weak_forms(v)
de_verbs += de_strong
write('de_verbs.txt', 'German verb forms, with folded twins.\nCurated for this project (its own licence): common weak verbs '
      'conjugated by rule, and the forms of common strong and modal verbs.', sorted(x for w in de_verbs for x in (w, fold(w))))

bases = ['al', 'ig', 'iv', 'ös', 'os', 'bar', 'lich', 'isch', 'haft', 'mäßig', 'massig', 'abel', 'los', 'sam', 'voll',
         'ell', 'är', 'ar', 'ibel', 'artig', 'reich']
endings = []
for b in bases:
    for inflection in ('', 'e', 'em', 'en', 'er', 'es'):
        e = b + inflection
        if 2 <= len(e) <= 7:
            endings.append(e)
write('de_adjective_endings.txt', 'German adjective endings: each base ending with the endings of declension, 2 to 7 characters.\n'
      'Built by rule for this project (its own licence).', endings)
